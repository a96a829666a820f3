#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::optional<Value> fromNode(plist_t node);

std::optional<Value> fromDictionaryNode(plist_t node) {
    NSDictionary dictionary;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter, &key, &item);
        if (!key) {
            break;
        }
        std::string keyText(key);
        std::free(key);
        if (auto value = fromNode(item)) {
            dictionary.insert_or_assign(std::move(keyText), std::move(*value));
        }
    }
    std::free(iter);
    return Value(std::move(dictionary));
}

std::optional<Value> fromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        // Property lists store integers as signed 64-bit values.
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        Value v(std::string(s ? s : ""));
        std::free(s);
        return v;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        Value v(NSData{std::string(bytes ? bytes : "", length)});
        std::free(bytes);
        return v;
    }
    case PLIST_DATE: {
        std::int32_t sec = 0;
        std::int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value(NSDate{sec + usec / 1e6});
    }
    case PLIST_ARRAY: {
        NSArray array;
        const std::uint32_t count = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (auto value = fromNode(plist_array_get_item(node, i))) {
                array.push_back(std::move(*value));
            }
        }
        return Value(std::move(array));
    }
    case PLIST_DICT:
        return fromDictionaryNode(node);
    default:
        return std::nullopt;
    }
}

plist_t toNode(const Value& value) {
    struct Visitor {
        plist_t operator()(bool b) const { return plist_new_bool(b); }
        plist_t operator()(std::int64_t i) const {
            return plist_new_uint(static_cast<std::uint64_t>(i));
        }
        plist_t operator()(std::uint64_t u) const { return plist_new_uint(u); }
        plist_t operator()(double d) const { return plist_new_real(d); }
        plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
        plist_t operator()(const NSData& d) const {
            return plist_new_data(d.bytes.data(), d.bytes.size());
        }
        plist_t operator()(const NSDate& d) const {
            // The library keeps dates in 32-bit seconds: clamp, so that a far date (such as
            // the distant past) is kept as the nearest one it can hold.
            const double seconds =
                std::isfinite(d.secondsSinceReferenceDate)
                    ? std::clamp(d.secondsSinceReferenceDate, double{INT32_MIN}, double{INT32_MAX})
                    : 0.0;
            const auto whole = static_cast<std::int32_t>(seconds);
            const auto micro = static_cast<std::int32_t>((seconds - whole) * 1e6);
            return plist_new_date(whole, micro);
        }
        plist_t operator()(const NSArray& a) const {
            plist_t node = plist_new_array();
            for (const auto& item : a) {
                plist_array_append_item(node, toNode(item));
            }
            return node;
        }
        plist_t operator()(const NSDictionary& d) const {
            plist_t node = plist_new_dict();
            for (const auto& [key, item] : d) {
                plist_dict_set_item(node, key.c_str(), toNode(item));
            }
            return node;
        }
    };
    return std::visit(Visitor{}, value.storage());
}

} // namespace

std::optional<Value> propertyListFromData(std::string_view data) {
    if (data.starts_with("bplist")) {
        return valueFromBinaryPropertyList(data);
    }
    if (data.empty() || data.size() > UINT32_MAX) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &root);
    if (!root) {
        return std::nullopt;
    }
    PlistPtr owner(root);
    return fromNode(root);
}

std::string xmlPropertyListData(const Value& value) {
    PlistPtr root(toNode(value));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &bytes, &length);
    std::string out(bytes ? bytes : "", length);
    plist_to_xml_free(bytes);
    return out;
}
