/*
 * Each start, the first and every reload, registers for reload commands only the first time, then
 * runs whatever the provider returns.
 */
#include "platform/react/RCTHost.h"

#include "platform/foundation/CallRecorder.h"

RCTHost::RCTHost(BundleURLProvider bundleURLProvider, std::optional<NSDictionary> launchOptions)
    : bundleURLProvider_(std::move(bundleURLProvider)), launchOptions_(std::move(launchOptions)) {}

void RCTHost::start() {
    recordCallForTesting("RCTHost.start");
    if (!registeredForReload_) {
        RCTRegisterReloadCommandListener(shared_from_this());
        registeredForReload_ = true;
    }
    runner_.run(bundleURLProvider_());
}
