#pragma once

#include "platform/foundation/Value.h"

#include <duktape.h>

// Property-list values to and from JavaScript values, for the native side of the bundle's API.
// On the heap's thread (the JavaScript thread) only.

// Keeps the built-ins that dates need in the heap's stash, before the bundle can replace them.
// Call once, right after the heap is made.
void stashValueBuiltins(duk_context* ctx);

// Pushes value: a boolean, a number, a string, a Date for NSDate, a Uint8Array for NSData, an
// array or a plain object. Properties are defined as own data properties, so setters that the
// bundle puts on the prototypes never run.
void pushValue(duk_context* ctx, const Value& value);

// Reads the JavaScript value at index: a boolean, a number (an integral one within 2^53 becomes
// an integer), a string, a Date, a Uint8Array, or an array or plain object of these. Throws
// std::invalid_argument, naming the place, for anything else. Meant for copies that the API
// made itself: it reads own data properties and runs no bundle code.
Value readValue(duk_context* ctx, duk_idx_t index);
