/*
 * Answers the runtime's bundle-location requests through the bundle chooser, unless the bridge
 * already carries a location.
 */
#include "app/ReactNativeDelegate.h"

#include "app/bundle/BundleChooser.h"

const runtime::Class& ReactNativeDelegate::classObject() {
    static const runtime::Class cls = runtime::Class::of<ReactNativeDelegate>(
        "ReactNativeDelegate", modulehost::ReactNativeFactoryDelegate::classObject());
    return cls;
}

std::optional<NSURL> ReactNativeDelegate::sourceURLForBridge(RCTBridge& bridge) {
    // An empty optional from the bridge falls through to the chooser.
    if (const auto& held = bridge.bundleURL()) {
        return held;
    }
    return bundleURL();
}

std::optional<NSURL> ReactNativeDelegate::bundleURL() {
    return chooseBundleURL();
}
