#include "platform/modulehost/Entitlements.h"

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"

#include <nlohmann/json.hpp>

#include <string>

namespace modulehost {

namespace {

// The parser takes a NUL byte for the end of the text and would ignore what follows it.
std::optional<std::string> nulByteError(std::string_view json) {
    const auto at = json.find('\0');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return "syntax error at byte " + std::to_string(at + 1) + ": a NUL byte is not JSON";
}

} // namespace

CodeSignEntitlements decodeCodeSignEntitlements(std::string_view json) {
    if (!isValidUTF8(json)) {
        NSLog("Invalid string encoding");
        return {};
    }
    if (const auto error = nulByteError(json)) {
        NSLog("Unable to decode entitlement JSON data: %@", *error);
        return {};
    }
    try {
        // Read in place: copying a deeply nested member would recurse once per level.
        const auto parsed = nlohmann::json::parse(json);
        if (!parsed.is_object()) {
            throw nlohmann::json::type_error::create(
                302, std::string("type must be object, but is ") + parsed.type_name(), &parsed);
        }
        CodeSignEntitlements entitlements;
        // A member that is absent or null means no list, as for any optional member.
        if (const auto groups = parsed.find("appGroups");
            groups != parsed.end() && !groups->is_null()) {
            entitlements.appGroups = groups->get<std::vector<std::string>>();
        }
        return entitlements;
    } catch (const nlohmann::json::exception& error) {
        NSLog("Unable to decode entitlement JSON data: %@", error.what());
        return {};
    }
}

} // namespace modulehost
