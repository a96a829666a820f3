#pragma once

#include "platform/foundation/BinaryPropertyList.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

// Property-list serialisation (binary and XML), any thread. The binary format keeps every value
// exactly (see BinaryPropertyList.h); XML, which only Info.plist uses, keeps dates to the second
// and text up to its first U+0000.

// Parses binary or XML property-list bytes; none when they are not a property list.
std::optional<Value> propertyListFromData(std::string_view data);

// The binary format is written by binaryPropertyListData (BinaryPropertyList.h).

// Serialises to the XML property-list format.
std::string xmlPropertyListData(const Value& value);
