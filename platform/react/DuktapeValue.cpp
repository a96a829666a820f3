#include "platform/react/DuktapeValue.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Property-list dates count seconds from 2001-01-01; JavaScript dates milliseconds from 1970.
constexpr double kReferenceDateInUnixSeconds = 978307200;
constexpr double kLargestExactInteger = 9007199254740992.0; // 2^53

constexpr const char* kDateConstructorKey = "DateConstructor";
constexpr const char* kDatePrototypeKey = "DatePrototype";
constexpr const char* kDateGetTimeKey = "DateGetTime";

void pushStashed(duk_context* ctx, const char* key) {
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, key);
    duk_remove(ctx, -2);
}

// Defines the value on top as an own property of the object at objectIndex, named by the
// string below it, and pops both.
void defineOwnProperty(duk_context* ctx, duk_idx_t objectIndex) {
    duk_def_prop(ctx, objectIndex,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                     DUK_DEFPROP_SET_CONFIGURABLE);
}

bool isDate(duk_context* ctx, duk_idx_t index) {
    duk_get_prototype(ctx, index);
    pushStashed(ctx, kDatePrototypeKey);
    const bool date = duk_strict_equals(ctx, -1, -2);
    duk_pop_2(ctx);
    return date;
}

Value readDate(duk_context* ctx, duk_idx_t index, const std::string& place) {
    pushStashed(ctx, kDateGetTimeKey);
    duk_dup(ctx, index);
    if (duk_pcall_method(ctx, 0) != DUK_EXEC_SUCCESS || !duk_is_number(ctx, -1) ||
        !std::isfinite(duk_get_number(ctx, -1))) {
        duk_pop(ctx);
        throw std::invalid_argument(place + " is not a valid Date");
    }
    const double milliseconds = duk_get_number(ctx, -1);
    duk_pop(ctx);
    return Value(NSDate{milliseconds / 1000 - kReferenceDateInUnixSeconds});
}

Value readNumber(double number) {
    if (std::trunc(number) == number && std::fabs(number) <= kLargestExactInteger) {
        return Value(static_cast<std::int64_t>(number));
    }
    return Value(number);
}

std::string describeType(duk_context* ctx, duk_idx_t index) {
    switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_UNDEFINED:
        return "undefined";
    case DUK_TYPE_NULL:
        return "null";
    default:
        return duk_is_function(ctx, index) ? "a function" : "an unsupported value";
    }
}

Value read(duk_context* ctx, duk_idx_t index, const std::string& place) {
    index = duk_normalize_index(ctx, index);
    if (duk_is_boolean(ctx, index)) {
        return Value(static_cast<bool>(duk_get_boolean(ctx, index)));
    }
    if (duk_is_number(ctx, index)) {
        return readNumber(duk_get_number(ctx, index));
    }
    if (duk_is_string(ctx, index)) {
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx, index, &length);
        return Value(std::string(text, length));
    }
    if (duk_is_buffer_data(ctx, index)) {
        duk_size_t size = 0;
        const auto* bytes = static_cast<const char*>(duk_get_buffer_data(ctx, index, &size));
        return Value(NSData{std::string(bytes ? bytes : "", bytes ? size : 0)});
    }
    if (duk_is_array(ctx, index)) {
        NSArray array;
        const duk_size_t length = duk_get_length(ctx, index);
        for (duk_size_t i = 0; i < length; ++i) {
            duk_get_prop_index(ctx, index, static_cast<duk_uarridx_t>(i));
            try {
                array.push_back(read(ctx, -1, place + "[" + std::to_string(i) + "]"));
            } catch (...) {
                duk_pop(ctx);
                throw;
            }
            duk_pop(ctx);
        }
        return Value(std::move(array));
    }
    if (duk_is_object(ctx, index) && !duk_is_function(ctx, index)) {
        if (isDate(ctx, index)) {
            return readDate(ctx, index, place);
        }
        NSDictionary dictionary;
        duk_enum(ctx, index, DUK_ENUM_OWN_PROPERTIES_ONLY);
        while (duk_next(ctx, -1, 1)) {
            duk_size_t length = 0;
            const char* key = duk_get_lstring(ctx, -2, &length);
            std::string name(key ? key : "", key ? length : 0);
            try {
                Value value = read(ctx, -1, place + "." + name);
                dictionary.insert_or_assign(std::move(name), std::move(value));
            } catch (...) {
                duk_pop_3(ctx);
                throw;
            }
            duk_pop_2(ctx);
        }
        duk_pop(ctx);
        return Value(std::move(dictionary));
    }
    throw std::invalid_argument(place + " is " + describeType(ctx, index) +
                                ", which is not a property-list value");
}

} // namespace

void stashValueBuiltins(duk_context* ctx) {
    duk_push_global_stash(ctx);
    duk_get_global_string(ctx, "Date");
    duk_get_prop_string(ctx, -1, "prototype");
    duk_get_prop_string(ctx, -1, "getTime");
    duk_put_prop_string(ctx, -4, kDateGetTimeKey);
    duk_put_prop_string(ctx, -3, kDatePrototypeKey);
    duk_put_prop_string(ctx, -2, kDateConstructorKey);
    duk_pop(ctx);
}

void pushValue(duk_context* ctx, const Value& value) {
    struct Pusher {
        duk_context* ctx;
        void operator()(bool b) const { duk_push_boolean(ctx, b); }
        void operator()(std::int64_t i) const { duk_push_number(ctx, static_cast<double>(i)); }
        void operator()(std::uint64_t u) const { duk_push_number(ctx, static_cast<double>(u)); }
        void operator()(double d) const { duk_push_number(ctx, d); }
        void operator()(const std::string& s) const { duk_push_lstring(ctx, s.data(), s.size()); }
        void operator()(const NSData& data) const {
            void* bytes = duk_push_fixed_buffer(ctx, data.bytes.size());
            if (!data.bytes.empty()) {
                std::memcpy(bytes, data.bytes.data(), data.bytes.size());
            }
            duk_push_buffer_object(ctx, -1, 0, data.bytes.size(), DUK_BUFOBJ_UINT8ARRAY);
            duk_remove(ctx, -2);
        }
        void operator()(const NSDate& date) const {
            pushStashed(ctx, kDateConstructorKey);
            duk_push_number(ctx,
                            (date.secondsSinceReferenceDate + kReferenceDateInUnixSeconds) * 1000);
            duk_new(ctx, 1);
        }
        void operator()(const NSArray& array) const {
            const duk_idx_t index = duk_push_array(ctx);
            for (std::size_t i = 0; i < array.size(); ++i) {
                duk_push_uint(ctx, static_cast<duk_uint_t>(i));
                pushValue(ctx, array[i]);
                defineOwnProperty(ctx, index);
            }
        }
        void operator()(const NSDictionary& dictionary) const {
            const duk_idx_t index = duk_push_object(ctx);
            for (const auto& [key, element] : dictionary) {
                duk_push_lstring(ctx, key.data(), key.size());
                pushValue(ctx, element);
                defineOwnProperty(ctx, index);
            }
        }
    };
    std::visit(Pusher{ctx}, value.storage());
}

Value readValue(duk_context* ctx, duk_idx_t index) {
    return read(ctx, index, "the value");
}
