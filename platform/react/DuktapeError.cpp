#include "platform/react/DuktapeError.h"

#include "platform/react/JSEngine.h"

#include <string>

void throwJSErrorFromTop(duk_context* ctx) {
    // The safe form: a bundle's odd error value (a throwing toString, say) cannot throw again.
    std::string reason = duk_safe_to_stacktrace(ctx, -1);
    duk_pop(ctx);
    throw JSError(reason);
}
