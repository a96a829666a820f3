/*
 * Reads and writes XML property lists with pugixml. valueFromXmlPropertyList loads the document,
 * requires exactly one element inside plist, and turns it into a Value through valueOf. valueOf
 * recurses into arrays and dictionaries up to kPropertyListMaxDepth and parses each leaf's text
 * with the number, date and base64 readers. Any malformed piece makes the whole read give none
 * instead of a partial value. xmlPropertyListData first checks the value with propertyListRefusal.
 * It then builds the tree with the append visitor, saves it tab-indented and escapes carriage
 * returns.
 */
#include "platform/foundation/XmlPropertyList.h"

#include "platform/foundation/BinaryPropertyList.h"
#include "platform/foundation/NSString.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

using namespace std::chrono;

// trimmed strips these characters and base64Decoded skips them.
constexpr std::string_view kWhitespace = " \t\r\n";
// A character's index in this alphabet is its six-bit value. The decoder uses find to map
// characters to values, and the encoder indexes it to map values back to characters.
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Dates count from 2001-01-01 00:00:00 UTC.
constexpr sys_days kReferenceDate = sys_days{year{2001} / January / 1};

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) {
        return {};
    }
    // The view runs from the first to the last non-white character. For "  12 \n", first is 2 and
    // the last is 3, giving "12" of length 2.
    return text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
}

// A number that fills the text exactly.
template <typename Number> std::optional<Number> numberFrom(std::string_view text, int base = 10) {
    // from_chars reads no leading white space and no '+' sign, so callers trim and strip '+'
    // before calling. It also ignores the locale.
    Number number{};
    const char* const last = text.data() + text.size();
    const auto [end, error] = [&] {
        if constexpr (std::is_integral_v<Number>) {
            return std::from_chars(text.data(), last, number, base);
        } else {
            return std::from_chars(text.data(), last, number);
        }
    }();
    // Empty text, an out-of-range value and trailing characters all give none. For example, "12a"
    // stops at 'a' and is refused.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

// Digits alone, no sign.
std::optional<int> digitsFrom(std::string_view text) {
    // from_chars for int would accept a leading '-'. Checking for digits first keeps signs out of
    // the date fields.
    if (text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return numberFrom<int>(text);
}

// Decimal or 0x-prefixed hexadecimal, with a sign; in the signed or the unsigned 64-bit range.
std::optional<Value> integerFrom(std::string_view text) {
    text = trimmed(text);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.remove_prefix(1);
    }
    int base = 10;
    // The prefix is removed by hand because from_chars with base 16 does not accept "0x".
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    // The magnitude is read unsigned so that values up to UINT64_MAX fit. Value(std::uint64_t)
    // then picks the signed kind whenever it can.
    const auto magnitude = numberFrom<std::uint64_t>(text, base);
    if (!magnitude) {
        return std::nullopt;
    }
    if (!negative) {
        return Value(*magnitude);
    }
    // A negative value may reach a magnitude of 2^63, which is INT64_MIN itself. So
    // "-9223372036854775808" is read and one more is refused.
    if (*magnitude > std::uint64_t{1} << 63) {
        return std::nullopt;
    }
    // The subtraction wraps in unsigned arithmetic, and the conversion back to signed is modular.
    // So magnitude 5 becomes -5 and magnitude 2^63 becomes INT64_MIN.
    return Value(static_cast<std::int64_t>(0 - *magnitude));
}

// As other writers write them: digits, "nan", "inf", "+infinity", "-infinity" and the like.
std::optional<double> realFrom(std::string_view text) {
    text = trimmed(text);
    // Only '+' needs stripping. from_chars reads '-' itself, and also reads "nan", "inf" and
    // "infinity" in any letter case.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    return numberFrom<double>(text);
}

// [+-]YYYY-MM-DDTHH:MM:SS[.fraction]Z, the year with at least four digits.
std::optional<NSDate> dateFrom(std::string_view text) {
    text = trimmed(text);
    // Searching from position 1 means a leading '-' sign is not taken as the end of the year. At
    // least four characters must precede that dash, and at least 16 must follow, for
    // "-MM-DDTHH:MM:SSZ".
    const std::size_t yearEnd = text.find('-', 1);
    if (yearEnd == std::string_view::npos || yearEnd < 4 || text.size() < yearEnd + 16 ||
        text.back() != 'Z') {
        return std::nullopt;
    }
    std::string_view yearText = text.substr(0, yearEnd);
    const bool negative = yearText.starts_with('-');
    if (negative || yearText.starts_with('+')) {
        yearText.remove_prefix(1);
    }
    const std::string_view rest = text.substr(yearEnd); // -MM-DDTHH:MM:SS[.fraction]Z
    // Each field is a separator at a fixed offset in rest, followed by two digits. The length
    // check above keeps offsets 0 to 14 in range.
    const auto field = [&](std::size_t at, char before) -> std::optional<int> {
        if (rest[at] != before) {
            return std::nullopt;
        }
        return digitsFrom(rest.substr(at + 1, 2));
    };
    const auto y = digitsFrom(yearText);
    const auto mo = field(0, '-');
    const auto d = field(3, '-');
    const auto h = field(6, 'T');
    const auto mi = field(9, ':');
    const auto s = field(12, ':');
    // Hours, minutes and seconds are bounded here, so a second of 60 is refused. The month and day
    // are left to date.ok() below, which refuses a day such as February 30.
    if (yearText.size() < 4 || !y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 ||
        *s > 59 || *y > static_cast<int>(year::max())) {
        return std::nullopt;
    }
    const year_month_day date{year{negative ? -*y : *y}, month(static_cast<unsigned>(*mo)),
                              day(static_cast<unsigned>(*d))};
    double fraction = 0;
    // This is what lies between the seconds and the final 'Z'. For ":05.25Z" it is ".25", read as
    // 0.25; with no fraction it is empty.
    const std::string_view fractionText = rest.substr(15, rest.size() - 16);
    if (!fractionText.empty()) {
        // The fraction must be a '.' followed by at least one digit and nothing else. So "." alone
        // or ".5e3" makes the whole date none.
        const auto parsed =
            fractionText.size() > 1 && fractionText.front() == '.' &&
                    fractionText.find_first_not_of("0123456789", 1) == std::string_view::npos
                ? numberFrom<double>("0" + std::string(fractionText))
                : std::nullopt;
        if (!parsed) {
            return std::nullopt;
        }
        fraction = *parsed;
    }
    if (!date.ok()) {
        return std::nullopt;
    }
    // Whole seconds are exact in the seconds type. For example, one day after the reference day at
    // hour 1 gives 86400 + 3600 = 90000.
    const seconds whole = sys_days{date} - kReferenceDate + hours{*h} + minutes{*mi} + seconds{*s};
    // One rounding: the writer's fraction is the exact difference from the whole second.
    return NSDate{static_cast<double>(whole.count()) + fraction};
}

std::optional<std::string> base64Decoded(std::string_view text) {
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    bool padded = false;
    for (char c : text) {
        if (kWhitespace.find(c) != std::string_view::npos) {
            continue;
        }
        // After the first '=', only more '=' or white space may follow. Any alphabet character
        // after it refuses the data.
        if (c == '=') {
            padded = true;
            continue;
        }
        const auto digit = kBase64.find(c);
        if (digit == std::string_view::npos || padded) {
            return std::nullopt;
        }
        // The uint32 keeps shifting left and older bits fall off the top. Each completed group of
        // four digits sits in the low 24 bits, and the char casts keep one byte each.
        bits = (bits << 6) | static_cast<std::uint32_t>(digit);
        if (++count % 4 == 0) {
            bytes.push_back(static_cast<char>(bits >> 16));
            bytes.push_back(static_cast<char>(bits >> 8));
            bytes.push_back(static_cast<char>(bits));
        }
    }
    // Leftover digits: a single digit cannot make a byte and is refused. Two digits hold 12 bits,
    // whose top 8 form one byte. Three digits hold 18 bits, giving two bytes.
    switch (count % 4) {
    case 1:
        return std::nullopt;
    case 2:
        bytes.push_back(static_cast<char>(bits >> 4));
        break;
    case 3:
        bytes.push_back(static_cast<char>(bits >> 10));
        bytes.push_back(static_cast<char>(bits >> 2));
        break;
    default:
        break;
    }
    return bytes;
}

// The text of an element that holds nothing else.
std::optional<std::string> textOf(pugi::xml_node node) {
    std::string text;
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) {
            return std::nullopt;
        }
        text += child.value();
    }
    return text;
}

// The elements inside a container, with nothing but white space between them.
std::optional<std::vector<pugi::xml_node>> elementsOf(pugi::xml_node node) {
    std::vector<pugi::xml_node> elements;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element) {
            elements.push_back(child);
        } else if (!trimmed(child.value()).empty()) {
            return std::nullopt;
        }
    }
    return elements;
}

std::optional<Value> valueOf(pugi::xml_node node, int depth) {
    // Each nested array or dict adds one level. Past kPropertyListMaxDepth the whole read gives
    // none, which bounds the recursion.
    if (depth > kPropertyListMaxDepth) {
        return std::nullopt;
    }
    const std::string_view name = node.name();
    if (name == "true" || name == "false") {
        // <true/> and <false/> must be empty. Any child, even white space that
        // parse_ws_pcdata_single keeps, refuses them.
        return node.first_child() ? std::nullopt : std::optional(Value(name == "true"));
    }
    if (name == "array" || name == "dict") {
        const auto elements = elementsOf(node);
        if (!elements) {
            return std::nullopt;
        }
        if (name == "array") {
            NSArray array;
            array.reserve(elements->size());
            for (pugi::xml_node element : *elements) {
                auto item = valueOf(element, depth + 1);
                if (!item) {
                    return std::nullopt;
                }
                array.push_back(std::move(*item));
            }
            return Value(std::move(array));
        }
        // Children alternate key and value, so an odd count cannot pair up.
        if (elements->size() % 2 != 0) {
            return std::nullopt;
        }
        NSDictionary dictionary;
        for (std::size_t i = 0; i < elements->size(); i += 2) {
            // Each even-position element must be a <key> with valid UTF-8 text. Otherwise the
            // value after it is not read and the dictionary is refused.
            auto key = std::string_view((*elements)[i].name()) == "key" ? textOf((*elements)[i])
                                                                        : std::nullopt;
            auto item =
                key && isValidUTF8(*key) ? valueOf((*elements)[i + 1], depth + 1) : std::nullopt;
            if (!item) {
                return std::nullopt;
            }
            // A repeated key keeps the later value.
            dictionary.insert_or_assign(std::move(*key), std::move(*item));
        }
        return Value(std::move(dictionary));
    }
    const auto text = textOf(node);
    if (!text) {
        return std::nullopt;
    }
    if (name == "string") {
        return isValidUTF8(*text) ? std::optional(Value(*text)) : std::nullopt;
    }
    if (name == "integer") {
        return integerFrom(*text);
    }
    if (name == "real") {
        const auto real = realFrom(*text);
        return real ? std::optional(Value(*real)) : std::nullopt;
    }
    if (name == "date") {
        const auto date = dateFrom(*text);
        return date ? std::optional(Value(*date)) : std::nullopt;
    }
    if (name == "data") {
        auto bytes = base64Decoded(*text);
        return bytes ? std::optional(Value(NSData{std::move(*bytes)})) : std::nullopt;
    }
    // Any other element name, including an unknown one, is refused.
    return std::nullopt;
}

std::string base64Encoded(std::string_view bytes) {
    std::string text;
    // Each three bytes become four characters; for example, 4 bytes reserve (4 + 2) / 3 * 4 = 8
    // characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t bits = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            bits = (bits << 8) | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        }
        for (std::size_t j = 0; j < 4; ++j) {
            // A last group of n bytes yields n + 1 digits and 3 - n '=' signs. For example, two
            // bytes give three digits and one '='.
            text.push_back(j <= n ? kBase64[(bits >> (18 - 6 * j)) & 0x3F] : '=');
        }
    }
    return text;
}

std::string shortest(double d) {
    char buffer[64];
    // to_chars with no format writes the shortest text that reads back as the same double.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
    return std::string(buffer, end);
}

std::string dateText(double secondsSinceReferenceDate) {
    // Flooring keeps the fraction in [0, 1): -0.5 becomes whole second -1 plus a fraction of 0.5.
    const double whole = std::floor(secondsSinceReferenceDate);
    // The accepted range is every second of the years chrono can represent. A date outside it
    // throws instead of being clamped.
    const seconds first = sys_days{year::min() / January / 1} - kReferenceDate;
    const seconds end = sys_days{year::max() / December / 31} + days{1} - kReferenceDate;
    if (!std::isfinite(whole) || whole < static_cast<double>(first.count()) ||
        whole >= static_cast<double>(end.count())) {
        throw std::invalid_argument("not an XML property list: a date past the years it can hold");
    }
    const sys_seconds time = kReferenceDate + seconds{static_cast<std::int64_t>(whole)};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    const int y = static_cast<int>(date.year());
    char text[64];
    // Years below zero get '-' and years above 9999 get '+'. Each year has at least four digits,
    // the form dateFrom reads back.
    std::snprintf(text, sizeof text, "%s%04d-%02u-%02uT%02ld:%02ld:%02lld",
                  y < 0 ? "-" : (y > 9999 ? "+" : ""), std::abs(y),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(clock.hours().count()),
                  static_cast<long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
    std::string out = text;
    // Exact: a double less its whole seconds; written with the fewest digits that read back.
    if (const double fraction = secondsSinceReferenceDate - whole; fraction != 0) {
        char digits[64];
        const auto end =
            std::to_chars(digits, digits + sizeof digits, fraction, std::chars_format::fixed).ptr;
        // A fraction below 1 in fixed form starts with "0.". Skipping that first character leaves
        // ".xxx".
        out.append(digits + 1, end); // from the point on
    }
    return out + "Z";
}

void appendText(pugi::xml_node parent, const char* name, const std::string& text) {
    // pugixml escapes the text when saving, so '<' and '&' in keys and strings read back
    // unchanged.
    parent.append_child(name).text().set(text.c_str());
}

// Appends a value that propertyListRefusal accepts.
void append(pugi::xml_node parent, const Value& value) {
    struct Visitor {
        // Mutable so that the const call operators can append children through the stored node.
        mutable pugi::xml_node parent;
        void operator()(bool b) const { parent.append_child(b ? "true" : "false"); }
        void operator()(std::int64_t i) const {
            parent.append_child("integer").text().set(std::to_string(i).c_str());
        }
        void operator()(std::uint64_t u) const {
            parent.append_child("integer").text().set(std::to_string(u).c_str());
        }
        void operator()(double d) const {
            std::string text = shortest(d);
            // Infinities use the spelled-out form that realFrom reads back. NaN keeps the text
            // from to_chars.
            if (std::isinf(d)) {
                text = d > 0 ? "+infinity" : "-infinity";
            }
            parent.append_child("real").text().set(text.c_str());
        }
        void operator()(const std::string& s) const { appendText(parent, "string", s); }
        void operator()(const NSData& d) const {
            parent.append_child("data").text().set(base64Encoded(d.bytes).c_str());
        }
        void operator()(const NSDate& d) const {
            parent.append_child("date").text().set(dateText(d.secondsSinceReferenceDate).c_str());
        }
        void operator()(const NSArray& a) const {
            pugi::xml_node node = parent.append_child("array");
            for (const auto& item : a) {
                append(node, item);
            }
        }
        void operator()(const NSDictionary& d) const {
            pugi::xml_node node = parent.append_child("dict");
            for (const auto& [key, item] : d) {
                appendText(node, "key", key);
                append(node, item);
            }
        }
    };
    std::visit(Visitor{parent}, value.storage());
}

} // namespace

std::optional<Value> valueFromXmlPropertyList(std::string_view bytes) {
    try {
        pugi::xml_document document;
        // White space alone is text only inside an element that holds nothing else.
        if (!document.load_buffer(bytes.data(), bytes.size(),
                                  pugi::parse_default | pugi::parse_ws_pcdata_single)) {
            return std::nullopt;
        }
        // Anything but a <plist> root holding exactly one element gives none.
        const pugi::xml_node plist = document.document_element();
        const auto elements =
            std::string_view(plist.name()) == "plist" ? elementsOf(plist) : std::nullopt;
        if (!elements || elements->size() != 1) {
            return std::nullopt;
        }
        // The top-level value starts at depth 0.
        return valueOf(elements->front(), 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt; // a refusal like any other, so that the caller can move it aside
    }
}

std::string xmlPropertyListData(const Value& value) {
    // A refused value throws before any XML is built.
    if (const auto refusal = propertyListRefusal(value)) {
        throw std::invalid_argument("not a property list: " + *refusal);
    }
    pugi::xml_document document;
    // The declaration and the doctype are added before the plist root, so they come first in the
    // saved text.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    document.append_child(pugi::node_doctype)
        .set_value("plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"");
    pugi::xml_node plist = document.append_child("plist");
    plist.append_attribute("version") = "1.0";
    append(plist, value);
    std::ostringstream out;
    document.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    // A reader turns a raw carriage return into a line feed; only text holds one.
    std::string xml;
    // A character reference is not normalised by the reader. So text "a\r\nb" reads back with its
    // carriage return.
    for (char c : out.str()) {
        if (c == '\r') {
            xml += "&#13;";
        } else {
            xml.push_back(c);
        }
    }
    return xml;
}
