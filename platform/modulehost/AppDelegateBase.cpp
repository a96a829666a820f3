#include "platform/modulehost/AppDelegateBase.h"

#include "platform/foundation/CallRecorder.h"
#include "platform/modulehost/SubscriberManager.h"

#include <glog/logging.h>

namespace modulehost {

const runtime::Class& AppDelegateBase::classObject() {
    static const runtime::Class cls =
        runtime::Class::of<AppDelegateBase>("ModuleHostAppDelegate", UIResponder::classObject());
    return cls;
}

bool AppDelegateBase::respondsTo(AppDelegateCallback callback) const {
    switch (callback) {
    case AppDelegateCallback::DidFinishLaunchingWithOptions:
        return true;
    default:
        return false;
    }
}

void AppDelegateBase::attachFactory(std::shared_ptr<RCTReactNativeFactory> factory) {
    recordCallForTesting("AppDelegateBase.attachFactory");
    factory_ = std::move(factory);
}

std::shared_ptr<UIView>
AppDelegateBase::recreateRootView(const std::string& moduleName,
                                  const std::optional<NSDictionary>& initialProperties,
                                  const std::optional<NSDictionary>& launchOptions) {
    recordCallForTesting("AppDelegateBase.recreateRootView");
    if (!factory_) {
        LOG(FATAL) << "recreateRootView: Missing factory in the application delegate; call "
                      "attachFactory before starting React Native";
    }
    return factory_->rootViewFactory().viewWithModuleName(moduleName, initialProperties,
                                                         launchOptions);
}

bool AppDelegateBase::applicationDidFinishLaunchingWithOptions(
    UIApplication& application, const std::optional<NSDictionary>& launchOptions) {
    return SubscriberManager::applicationDidFinishLaunchingWithOptions(application, launchOptions);
}

} // namespace modulehost
