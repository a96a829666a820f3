#include "platform/modulehost/Entitlements.h"

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"

#include <nlohmann/json.hpp>

#include <map>

namespace modulehost {

CodeSignEntitlements decodeCodeSignEntitlements(std::string_view json) {
    if (!isValidUTF8(json)) {
        NSLog("Invalid string encoding");
        return {};
    }
    try {
        // Reading the top level as a map rejects anything but an object with a type error.
        const auto members =
            nlohmann::json::parse(json).get<std::map<std::string, nlohmann::json>>();
        CodeSignEntitlements entitlements;
        // A member that is absent or null means no list, as for any optional member.
        if (const auto groups = members.find("appGroups");
            groups != members.end() && !groups->second.is_null()) {
            entitlements.appGroups = groups->second.get<std::vector<std::string>>();
        }
        return entitlements;
    } catch (const nlohmann::json::exception& error) {
        NSLog("Unable to decode entitlement JSON data: %@", error.what());
        return {};
    }
}

} // namespace modulehost
