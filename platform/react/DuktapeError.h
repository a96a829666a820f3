#pragma once

#include <duktape.h>

// Turns the error value that a failed protected call left on top of the stack into a JSError
// with its message and, when it is an Error, its stack; pops the value first. On the heap's
// thread only.
[[noreturn]] void throwJSErrorFromTop(duk_context* ctx);
