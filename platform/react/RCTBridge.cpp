/*
 * Set-up registers the bridge for reload commands once, then asks its delegate for the source.
 */
#include "platform/react/RCTBridge.h"

#include "platform/foundation/CallRecorder.h"

RCTBridge::RCTBridge(std::weak_ptr<RCTBridgeDelegate> delegate,
                     std::optional<NSDictionary> launchOptions)
    : delegate_(std::move(delegate)), launchOptions_(std::move(launchOptions)) {}

void RCTBridge::setUp() {
    recordCallForTesting("RCTBridge.setUp");
    // Set-up reruns on every reload, so registering only once.
    if (!registeredForReload_) {
        RCTRegisterReloadCommandListener(shared_from_this());
        registeredForReload_ = true;
    }
    const auto delegate = delegate_.lock();
    if (!delegate) {
        return;
    }
    // An answer of none keeps the earlier bundleURL.
    if (auto source = delegate->sourceURLForBridge(*this)) {
        bundleURL_ = std::move(source);
    }
    delegate->loadSourceForBridge(*this);
}
