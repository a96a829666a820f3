/*
 * Sends bytes that start with "bplist" to the binary parser and all others to the XML parser.
 */
#include "platform/foundation/PropertyList.h"

std::optional<Value> propertyListFromData(std::string_view data) {
    if (data.starts_with("bplist")) {
        return valueFromBinaryPropertyList(data);
    }
    return valueFromXmlPropertyList(data);
}
