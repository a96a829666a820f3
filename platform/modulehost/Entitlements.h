#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modulehost {

// The application's code-signing entitlements, as far as the host uses them.
struct CodeSignEntitlements {
    // The application-group identifiers; none when the entitlements name no list.
    std::optional<std::vector<std::string>> appGroups;

    bool operator==(const CodeSignEntitlements&) const = default;
};

// Decodes entitlements from JSON text: an object whose optional member "appGroups" is an array
// of strings. Text that is not valid UTF-8 logs "Invalid string encoding"; text that does not
// decode (a NUL byte anywhere among it) logs "Unable to decode entitlement JSON data: " and the
// error's description. Both give entitlements without groups. Deep nesting is read without
// recursion. Any thread.
CodeSignEntitlements decodeCodeSignEntitlements(std::string_view json);

} // namespace modulehost
