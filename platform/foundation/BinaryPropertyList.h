#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The binary property-list format ("bplist00"), read and written without loss: dates of any
// year with their fractions, integers over the whole signed and unsigned 64-bit range, and
// text and keys of any Unicode content, U+0000 included. Any thread.
//
// Objects in the format are shared by reference, so a small file can stand for a huge value,
// and a loop of references for an endless one. The reader weighs what a file expands to before
// it builds anything - in time in proportion to the file, with 10 bytes per object - and
// refuses it at once when it holds a loop of references, nests deeper than
// kPropertyListMaxDepth or expands past its budget. Each value (an item, a key, a dictionary's
// value) weighs kPropertyListValueCost, about what it takes in memory, plus its text (as UTF-8)
// or data bytes. The budget is kPropertyListExpansionAllowance plus
// kPropertyListBytesPerFileByte for each byte of the file:
// - the second term lets any file in which no object is referenced twice load, whatever its
//   size, since each such value takes at least two bytes of the file (an offset and a marker);
// - the first lets sharing expand a file by 64 MiB (a million small values), which is far past
//   any preferences store yet takes a fraction of a second to build.
// The writer shares equal values as other writers do, and refuses a value that it could only
// write as a file that this budget refuses, since such a file would read back as nothing.

// Deeper nesting than this is refused rather than recursed into.
inline constexpr int kPropertyListMaxDepth = 512;
inline constexpr std::uint64_t kPropertyListValueCost = 64;
inline constexpr std::uint64_t kPropertyListExpansionAllowance = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kPropertyListBytesPerFileByte = 32;

// Parses the bytes; none when they are malformed, hold a kind that a Value cannot hold
// (a UID, a set, a null) or text that is not Unicode, are refused as above, or when memory
// runs out while reading them.
std::optional<Value> valueFromBinaryPropertyList(std::string_view bytes);

// Why the value cannot be written as a property list (text or a key that is not valid UTF-8),
// or none when it can.
std::optional<std::string> propertyListRefusal(const Value& value);

// Serialises a value for which propertyListRefusal answers none, each distinct value once;
// throws std::invalid_argument with that answer otherwise, or when the file would expand past
// the reader's budget.
std::string binaryPropertyListData(const Value& value);

// The same for a dictionary root, written without first being copied into a Value.
std::string binaryPropertyListData(const NSDictionary& root);
