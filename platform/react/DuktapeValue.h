#pragma once

#include "platform/foundation/Value.h"

#include <duktape.h>

#include <string_view>

// Property-list values to and from JavaScript values, for the native side of the bundle's API.
// On the heap's thread (the JavaScript thread) only. The heap's errors never unwind through the
// caller: these functions report every failure as a NativeError and leave the stack as it was.

// How deep arrays and objects may nest in a value that crosses between the engine and C++, the
// outermost counting as one. Writing and reading share it, so that what the bundle could store
// it can read back.
constexpr int kMaxValueNesting = 64;

// Whether arrays and dictionaries nest deeper than levels in value (a scalar nests 0 deep).
bool nestsDeeperThan(const Value& value, int levels);

// Keeps the built-ins that dates need in the heap's stash, before the bundle can replace them.
// Call once, right after the heap is made.
void stashValueBuiltins(duk_context* ctx);

// Pushes UTF-8 text as an engine string (EngineText.h). Unlike pushValue, it is not protected:
// the heap raises its error when it has no memory for the string.
void pushText(duk_context* ctx, std::string_view text);

// Pushes value: a boolean, a number, a string (UTF-8 text in the engine's form), a Date for
// NSDate, a Uint8Array for NSData, an array or a plain object. Properties are defined as own data
// properties, so setters that the bundle puts on the prototypes never run. Throws NativeError (a
// RangeError when value nests deeper than kMaxValueNesting) and pushes nothing then.
void pushValue(duk_context* ctx, const Value& value);

// Reads the JavaScript value at index: a boolean, a number (an integral one within 2^53 becomes
// an integer), a string (as UTF-8), a Date, a Uint8Array, or an array or plain object of these,
// nesting at most kMaxValueNesting deep. Throws NativeError, naming the place, for anything
// else: a TypeError for a Symbol, a Symbol key, or a string or key with a lone surrogate. Meant for
// copies that the API made itself, with own data properties only: a getter would run bundle
// code inside the read.
Value readValue(duk_context* ctx, duk_idx_t index);
