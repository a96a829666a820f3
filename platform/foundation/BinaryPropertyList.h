#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

// The binary property-list format ("bplist00"), read and written without loss: dates of any
// year with their fractions, integers over the whole signed and unsigned 64-bit range, and
// text and keys of any Unicode content, U+0000 included. Any thread.

// Parses the bytes; none when they are malformed or hold a kind that a Value cannot hold
// (a UID, a set, a null), or text that is not Unicode.
std::optional<Value> valueFromBinaryPropertyList(std::string_view bytes);

// Why the value cannot be written as a property list (text or a key that is not valid UTF-8),
// or none when it can.
std::optional<std::string> propertyListRefusal(const Value& value);

// Serialises a value for which propertyListRefusal answers none; throws std::invalid_argument
// with that answer otherwise.
std::string binaryPropertyListData(const Value& value);
// The same for a dictionary at the root, serialised where it is held.
std::string binaryPropertyListData(const NSDictionary& root);
