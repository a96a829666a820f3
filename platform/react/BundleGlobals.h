#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"
#include "platform/react/BundleFileSystem.h"
#include "platform/react/JSEngine.h"
#include "platform/react/RCTLinkingManager.h"

#include <duktape.h>

#include <optional>
#include <string>

// The globals that the bundle sees (the list is at the top of BundleGlobals.cpp) and the
// native modules behind them, among them this instance's linking module. Installed in a fresh
// heap before the bundle runs. Made, used and destroyed on the heap's thread (the instance's
// JavaScript thread), and destroyed before the heap.
class BundleGlobals {
public:
    BundleGlobals(duk_context* ctx, const JSEngineContext& context);
    BundleGlobals(const BundleGlobals&) = delete;
    BundleGlobals& operator=(const BundleGlobals&) = delete;

    // Runs the root component registered under moduleName with the initial properties ({}
    // when there are none); throws JSError when none is registered or it throws.
    void runApplication(const std::string& moduleName,
                        const std::optional<NSDictionary>& initialProperties);

private:
    friend struct NativeModules;

    // Hands an event to the bundle's listeners; throws JSError when one throws.
    void emit(const std::string& eventName, const Value& body);
    // Calls the function that the prelude exported under function with name and value; throws
    // JSError when it throws or value cannot be handed to it.
    void callPrelude(const char* function, const std::string& name, const Value& value);

    duk_context* const ctx_;
    const BundleFileSystem files_;
    RCTLinkingManager linking_;
};
