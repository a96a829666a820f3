/*
 * Gives each integer a single stored form, reads values as unsigned numbers or as truth values,
 * and looks keys up in dictionaries.
 */
#include "platform/foundation/Value.h"

#include <limits>

Value::Value(std::uint64_t u) {
    // Values up to INT64_MAX are stored as std::int64_t, so Value(std::uint64_t{5}) equals
    // Value(5). Only larger values keep the unsigned kind.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        storage_ = static_cast<std::int64_t>(u);
    } else {
        storage_ = u;
    }
}

std::optional<std::uint64_t> Value::unsignedIntegerValue() const {
    // A negative signed integer gives none instead of wrapping round to a huge unsigned value.
    if (const auto* i = asInteger(); i && *i >= 0) {
        return static_cast<std::uint64_t>(*i);
    }
    if (const auto* u = std::get_if<std::uint64_t>(&storage_)) {
        return *u;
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
    if (std::holds_alternative<std::uint64_t>(storage_)) {
        return true; // never 0
    }
    if (const auto* d = asReal()) {
        return *d != 0;
    }
    if (const auto* s = asString()) {
        // Text counts as true when it starts with Y, y, T, t or a non-zero digit.
        for (char c : *s) {
            // Leading spaces, tabs, signs and zeros are skipped. So " -007" is true, while "000"
            // and empty text run out of characters and are false.
            if (c == ' ' || c == '\t' || c == '+' || c == '-' || c == '0') {
                continue;
            }
            return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
        }
    }
    return false;
}

// The dictionary's transparent comparator lets find take the string_view directly, without
// building a std::string.
const Value* valueForKey(const NSDictionary& dictionary, std::string_view key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}
