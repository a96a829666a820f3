#pragma once

#include "platform/foundation/BinaryPropertyList.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/XmlPropertyList.h"

#include <optional>
#include <string_view>

// Property-list serialisation, any thread. The binary format is written by
// binaryPropertyListData (BinaryPropertyList.h), XML by xmlPropertyListData (XmlPropertyList.h).

// Parses binary or XML property-list bytes; none when they are not a property list, are refused
// (see each format), or memory runs out while reading them.
std::optional<Value> propertyListFromData(std::string_view data);
