#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

// The XML property-list format, read and written without loss for what XML can hold: integers
// over the whole signed and unsigned 64-bit range, reals to the last bit, and dates of any year
// with their fractions (a year outside 0001-9999 carries its sign and more digits). Text keeps
// its content up to its first U+0000, which XML cannot carry. Any thread.

// Parses the bytes; none when they are not well-formed XML, hold an element or a value that a
// property list does not (an integer out of the 64-bit ranges, a date that is not one, data
// that is not Base64), text that is not Unicode, nesting deeper than kPropertyListMaxDepth, or
// when memory runs out while reading them.
std::optional<Value> valueFromXmlPropertyList(std::string_view bytes);

// Serialises to the XML property-list format. Throws std::invalid_argument for a value that XML
// cannot hold: a date that is not finite or is more than 2^63 seconds away, text or a key that
// is not valid UTF-8, or nesting deeper than kPropertyListMaxDepth.
std::string xmlPropertyListData(const Value& value);
