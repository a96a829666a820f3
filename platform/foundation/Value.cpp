#include "platform/foundation/Value.h"

std::optional<std::uint64_t> Value::unsignedIntegerValue() const {
    if (const auto* i = asInteger(); i && *i >= 0) {
        return static_cast<std::uint64_t>(*i);
    }
    return std::nullopt;
}

bool Value::boolValue() const {
    if (const auto* b = asBool()) {
        return *b;
    }
    if (const auto* i = asInteger()) {
        return *i != 0;
    }
    if (const auto* d = asReal()) {
        return *d != 0;
    }
    if (const auto* s = asString()) {
        // Text counts as true when it starts with Y, y, T, t or a non-zero digit.
        for (char c : *s) {
            if (c == ' ' || c == '\t' || c == '+' || c == '-' || c == '0') {
                continue;
            }
            return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
        }
    }
    return false;
}

const Value* valueForKey(const NSDictionary& dictionary, std::string_view key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}
