/*
 * Makes root views for one configuration. The first view chooses between the host and the bridge
 * from bridgelessEnabled, then creates and starts that runtime. Later views reuse the same runtime
 * and start one more surface each. Only the first call's launch options reach the runtime. As the
 * bridge's delegate, the factory also answers where the bridge's source is and how to load it.
 */
#include "platform/react/RCTRootViewFactory.h"

#include "platform/foundation/CallRecorder.h"

RCTRootViewFactory::RCTRootViewFactory(RCTRootViewFactoryConfiguration configuration)
    : configuration_(std::move(configuration)) {}

std::shared_ptr<UIView>
RCTRootViewFactory::viewWithModuleName(const std::string& moduleName,
                                       const std::optional<NSDictionary>& initialProperties,
                                       const std::optional<NSDictionary>& launchOptions) {
    recordCallForTesting("RCTRootViewFactory.viewWithModuleName " + moduleName);
    const SurfaceRequest surface{moduleName, initialProperties};
    if (configuration_.bridgelessEnabled) {
        if (!host_) {
            // The host asks for its bundle location through this callback, which gives nullopt
            // when no bundleURLBlock is set.
            host_ = std::make_shared<RCTHost>(
                [this] {
                    recordCallForTesting("RCTHost.requestBundleURL");
                    return configuration_.bundleURLBlock ? configuration_.bundleURLBlock()
                                                         : std::nullopt;
                },
                launchOptions);
            host_->start();
        }
        host_->startSurface(surface);
    } else {
        if (!bridge_) {
            // weak_from_this is empty unless the factory is owned by a shared_ptr.
            bridge_ = std::make_shared<RCTBridge>(weak_from_this(), launchOptions);
            bridge_->setUp();
        }
        bridge_->startSurface(surface);
    }
    // The view only records the module name and properties. The surface was already started above.
    auto view = std::make_shared<RCTRootView>(moduleName, initialProperties);
    if (configuration_.customizeRootView) {
        configuration_.customizeRootView(*view);
    }
    return view;
}

// Resolution order: the sourceURLForBridge block, then bundleURLBlock, then nullopt.
std::optional<NSURL> RCTRootViewFactory::sourceURLForBridge(RCTBridge& bridge) {
    if (configuration_.sourceURLForBridge) {
        return configuration_.sourceURLForBridge(bridge);
    }
    return configuration_.bundleURLBlock ? configuration_.bundleURLBlock() : std::nullopt;
}

void RCTRootViewFactory::loadSourceForBridge(RCTBridge& bridge) {
    if (configuration_.loadSourceForBridge) {
        configuration_.loadSourceForBridge(bridge);
    } else {
        // Without a loader block, the bridge runs the location it reports itself.
        bridge.runSource(bridge.bundleURL());
    }
}
