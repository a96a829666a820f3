#pragma once

#include <duktape.h>

#include <exception>
#include <string>
#include <string_view>

// A failure that native code reports to the bundle: thrown in C++, it becomes a JavaScript error
// of its kind whose message is the whole text, NUL bytes included. Any thread.
class NativeError : public std::exception {
public:
    enum class Kind { Error, TypeError, RangeError };

    NativeError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    Kind kind_;
    std::string message_;
};

// The functions below are for the heap's thread only. The heap's errors unwind with longjmp, so
// native code calls anything that can raise one only through a protected call; these functions
// never raise one.

// Pushes an error object of the kind with the UTF-8 message (NUL bytes included). Should the
// engine fail to make it (out of memory), the error of that failure is pushed instead.
void pushErrorObject(duk_context* ctx, NativeError::Kind kind, std::string_view message) noexcept;

// The text of the value on top of the stack (an error's stack when it has one), whole, as UTF-8
// with U+FFFD for a lone surrogate; pops it.
std::string popErrorText(duk_context* ctx);

// Turns the error value that a failed protected call left on top of the stack into a JSError
// with its message and, when it is an Error, its stack; pops the value first.
[[noreturn]] void throwJSErrorFromTop(duk_context* ctx);
