#pragma once

#include "platform/react/JSEngine.h"

#include <duktape.h>

#include <memory>

class BundleGlobals;

// The runtime's JavaScript engine: one Duktape heap per runtime instance, with the bundle's
// global API installed before the bundle runs. Like every engine it is made, used and destroyed
// on the instance's JavaScript thread, so the heap is created and destroyed there too.
class DuktapeEngine final : public JSEngine {
public:
    explicit DuktapeEngine(const JSEngineContext& context);
    ~DuktapeEngine() override;
    DuktapeEngine(const DuktapeEngine&) = delete;
    DuktapeEngine& operator=(const DuktapeEngine&) = delete;

    void evaluateScript(std::string_view source, const NSURL& sourceURL) override;
    void runApplication(const std::string& moduleName,
                        const std::optional<NSDictionary>& initialProperties) override;

private:
    duk_context* const ctx_;
    std::unique_ptr<BundleGlobals> globals_;
};
