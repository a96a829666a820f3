#include "platform/react/DuktapeEngine.h"

#include "platform/foundation/NSLog.h"
#include "platform/react/BundleGlobals.h"
#include "platform/react/DuktapeError.h"
#include "platform/react/DuktapeValue.h"
#include "platform/react/EngineText.h"

#include <glog/logging.h>

#include <string>

namespace {

// Duktape calls this for an error that no protected call catches, or when its heap is broken;
// it must not return.
void fatalError(void*, const char* message) {
    LOG(FATAL) << "Fatal JavaScript engine error: "
               << (message ? escapedForDisplay(shownUTF8FromEngineText(message))
                           : std::string("(no message)"));
}

} // namespace

DuktapeEngine::DuktapeEngine(const JSEngineContext& context)
    : ctx_(duk_create_heap(nullptr, nullptr, nullptr, nullptr, fatalError)) {
    CHECK(ctx_) << "cannot create the JavaScript heap";
    stashValueBuiltins(ctx_);
    globals_ = std::make_unique<BundleGlobals>(ctx_, context);
}

DuktapeEngine::~DuktapeEngine() {
    // The globals stop the linking module's observation before the heap goes.
    globals_.reset();
    duk_destroy_heap(ctx_);
}

void DuktapeEngine::evaluateScript(std::string_view source, const NSURL& sourceURL) {
    pushText(ctx_, sourceURL.absoluteString());
    if (duk_pcompile_lstring_filename(ctx_, 0, source.data(), source.size()) != 0 ||
        duk_pcall(ctx_, 0) != DUK_EXEC_SUCCESS) {
        throwJSErrorFromTop(ctx_);
    }
    duk_pop(ctx_);
}

void DuktapeEngine::runApplication(const std::string& moduleName,
                                   const std::optional<NSDictionary>& initialProperties) {
    globals_->runApplication(moduleName, initialProperties);
}
