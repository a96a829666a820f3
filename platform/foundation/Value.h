#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A property-list value: the one type behind launch options, URL-open options, user info,
// the information dictionary and the user defaults. Immutable once built; any thread.
class Value;

using NSArray = std::vector<Value>;
using NSDictionary = std::map<std::string, Value, std::less<>>;

// Raw bytes (a property list's data kind).
struct NSData {
    std::string bytes;
    bool operator==(const NSData&) const = default;
};

// A point in time as seconds since 2001-01-01 00:00:00 UTC, as property lists keep it.
struct NSDate {
    double secondsSinceReferenceDate = 0;
    bool operator==(const NSDate&) const = default;
};

class Value {
public:
    // An integer is a std::int64_t, or a std::uint64_t only above the signed range, so that
    // equal integers are equal values.
    using Storage = std::variant<bool, std::int64_t, std::uint64_t, double, std::string, NSData,
                                 NSDate, NSArray, NSDictionary>;

    Value(bool b) : storage_(b) {}
    Value(int i) : storage_(std::int64_t{i}) {}
    Value(std::int64_t i) : storage_(i) {}
    Value(std::uint64_t u);
    Value(double d) : storage_(d) {}
    Value(const char* s) : storage_(std::string(s)) {}
    Value(std::string s) : storage_(std::move(s)) {}
    Value(NSData d) : storage_(std::move(d)) {}
    Value(NSDate d) : storage_(d) {}
    Value(NSArray a) : storage_(std::move(a)) {}
    Value(NSDictionary d) : storage_(std::move(d)) {}

    const Storage& storage() const& { return storage_; }
    // Hands over what a value that is going away holds, without a copy.
    Storage&& storage() && { return std::move(storage_); }

    const bool* asBool() const { return std::get_if<bool>(&storage_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&storage_); }
    const double* asReal() const { return std::get_if<double>(&storage_); }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const NSArray* asArray() const { return std::get_if<NSArray>(&storage_); }
    const NSDictionary* asDictionary() const { return std::get_if<NSDictionary>(&storage_); }

    // The value as an unsigned 64-bit integer: only for a non-negative integer (of either kind).
    std::optional<std::uint64_t> unsignedIntegerValue() const;
    // The value as a truth value, read the way the platform reads numbers and text.
    bool boolValue() const;

    bool operator==(const Value&) const = default;

private:
    Storage storage_;
};

// Looks up a key; none when it is absent.
const Value* valueForKey(const NSDictionary& dictionary, std::string_view key);
