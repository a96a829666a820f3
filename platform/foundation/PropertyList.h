#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

// Property-list serialisation (binary and XML), any thread.

// Parses binary or XML property-list bytes; none when they are not a property list.
std::optional<Value> propertyListFromData(std::string_view data);

// Serialises to the binary property-list format.
std::string binaryPropertyListData(const Value& value);

// Serialises to the XML property-list format.
std::string xmlPropertyListData(const Value& value);
