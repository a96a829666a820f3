#pragma once

#include "platform/modulehost/ReactNativeFactory.h"

#include <optional>

// Tells the runtime where the JavaScript bundle is: every request runs the bundle chooser
// afresh. Keeps no state. Main thread only.
class ReactNativeDelegate : public modulehost::ReactNativeFactoryDelegate {
public:
    static const runtime::Class& classObject();

    // The bridge's own location when it holds one (the chooser does not run), else bundleURL.
    std::optional<NSURL> sourceURLForBridge(RCTBridge& bridge) override;
    // The OTA bundle or the built-in one, as the chooser decides; none when neither is there.
    std::optional<NSURL> bundleURL() override;
};
