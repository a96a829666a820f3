#pragma once

#include "platform/foundation/Value.h"
#include "platform/react/RCTReactNativeFactoryDelegate.h"
#include "platform/react/RCTRootViewFactory.h"
#include "platform/uikit/UIWindow.h"

#include <memory>
#include <optional>
#include <string>

// The runtime's application factory: starts a root component in a window. It refers to its
// delegate weakly; its configuration holds the delegate through every request but the bundle
// location. The runtime mode is fixed when the factory is built. Main thread only.
class RCTReactNativeFactory {
public:
    explicit RCTReactNativeFactory(const std::shared_ptr<RCTReactNativeFactoryDelegate>& delegate);
    virtual ~RCTReactNativeFactory() = default;
    RCTReactNativeFactory(const RCTReactNativeFactory&) = delete;
    RCTReactNativeFactory& operator=(const RCTReactNativeFactory&) = delete;

    std::shared_ptr<RCTReactNativeFactoryDelegate> delegate() const { return delegate_.lock(); }
    RCTRootViewFactory& rootViewFactory();

    // Creates the root view for moduleName (which starts the runtime), puts it in a root view
    // controller of the window and makes the window key and visible.
    void startReactNativeWithModuleName(const std::string& moduleName,
                                        const std::shared_ptr<UIWindow>& window,
                                        const std::optional<NSDictionary>& initialProperties,
                                        const std::optional<NSDictionary>& launchOptions);

protected:
    virtual std::shared_ptr<UIView>
    createRootView(const std::string& moduleName,
                   const std::optional<NSDictionary>& initialProperties,
                   const std::optional<NSDictionary>& launchOptions);
    // The root-view factory's configuration; a subclass may adjust it in its constructor.
    RCTRootViewFactoryConfiguration configuration_;

private:
    std::weak_ptr<RCTReactNativeFactoryDelegate> delegate_;
    std::shared_ptr<RCTRootViewFactory> rootViewFactory_; // made on first use
};
