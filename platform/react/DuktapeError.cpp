#include "platform/react/DuktapeError.h"

#include "platform/react/EngineText.h"
#include "platform/react/JSEngine.h"

#include <new>
#include <string>

namespace {

struct ErrorToPush {
    NativeError::Kind kind;
    // The message in the engine's form.
    std::string_view engineMessage;
};

duk_errcode_t codeOf(NativeError::Kind kind) {
    switch (kind) {
    case NativeError::Kind::TypeError:
        return DUK_ERR_TYPE_ERROR;
    case NativeError::Kind::RangeError:
        return DUK_ERR_RANGE_ERROR;
    case NativeError::Kind::Error:
        break;
    }
    return DUK_ERR_ERROR;
}

duk_ret_t pushErrorUnprotected(duk_context* ctx, void* udata) {
    const auto& error = *static_cast<const ErrorToPush*>(udata);
    duk_push_error_object(ctx, codeOf(error.kind), "");
    // The formatted message would end at the first NUL byte: the message goes in whole here.
    duk_push_string(ctx, "message");
    duk_push_lstring(ctx, error.engineMessage.data(), error.engineMessage.size());
    duk_def_prop(ctx, -3,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE |
                     DUK_DEFPROP_SET_CONFIGURABLE);
    return 1;
}

} // namespace

void pushErrorObject(duk_context* ctx, NativeError::Kind kind, std::string_view message) noexcept {
    std::string converted;
    ErrorToPush error{kind, message};
    try {
        converted = engineTextFromUTF8(message);
        error.engineMessage = converted;
    } catch (const std::bad_alloc&) { // no memory for a copy: the bytes go as they are
    }
    duk_safe_call(ctx, pushErrorUnprotected, &error, 0, 1);
}

std::string popErrorText(duk_context* ctx) {
    // The safe form: a bundle's odd error value (a throwing toString, say) cannot throw again.
    duk_safe_to_stacktrace(ctx, -1);
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, -1, &length);
    std::string result =
        shownUTF8FromEngineText(std::string_view(text ? text : "", text ? length : 0));
    duk_pop(ctx);
    return result;
}

void throwJSErrorFromTop(duk_context* ctx) {
    throw JSError(popErrorText(ctx));
}
