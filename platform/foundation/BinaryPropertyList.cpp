#include "platform/foundation/BinaryPropertyList.h"

#include "platform/foundation/NSString.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

// Layout: "bplist00", the objects, a table of their offsets, and a 32-byte trailer (offset
// size, reference size, object count, top object, table offset; big-endian). An object starts
// with a marker byte: its kind in the high nibble and a count in the low one (15: the count
// follows as an integer object).

namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;

enum Marker : std::uint8_t {
    kFalse = 0x08,
    kTrue = 0x09,
    kInteger = 0x10,
    kReal = 0x20,
    kDate = 0x33,
    kData = 0x40,
    kASCIIString = 0x50,
    kUTF16String = 0x60,
    kArray = 0xA0,
    kDictionary = 0xD0,
};

std::uint64_t readBigEndian(const unsigned char* bytes, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// One object's place in the file: its marker, its count (items, bytes or UTF-16 units) and
// where its content starts.
struct Object {
    std::uint8_t marker;
    std::uint64_t count;
    std::uint64_t at;
    std::uint8_t kind() const { return marker & 0xF0; }
};

// Reads in two passes. The first walks the references once per object, without building
// anything, and refuses a loop, too deep a nesting, an object whose content does not fit, or
// more than the budget once expanded; only then is the value built, at a cost the budget bounds.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : bytes_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}

    std::optional<Value> read() {
        if (size_ < kMagic.size() + kTrailerSize ||
            std::memcmp(bytes_, kMagic.data(), kMagic.size()) != 0) {
            return std::nullopt;
        }
        const unsigned char* trailer = bytes_ + size_ - kTrailerSize;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        objectCount_ = readBigEndian(trailer + 8, 8);
        const std::uint64_t top = readBigEndian(trailer + 16, 8);
        tableOffset_ = readBigEndian(trailer + 24, 8);
        const std::uint64_t tableEnd = size_ - kTrailerSize;
        if (!validIntegerSize(offsetSize_) || !validIntegerSize(refSize_) || objectCount_ == 0 ||
            top >= objectCount_ || tableOffset_ < kMagic.size() || tableOffset_ > tableEnd ||
            objectCount_ > (tableEnd - tableOffset_) / offsetSize_) {
            return std::nullopt;
        }
        budget_ = kPropertyListExpansionAllowance + kPropertyListBytesPerFileByte * size_;
        cost_.assign(objectCount_, 0);
        height_.assign(objectCount_, kUnmeasured);
        if (!measure(top, 0)) {
            return std::nullopt;
        }
        return build(top);
    }

private:
    static constexpr std::uint16_t kUnmeasured = 0xFFFF;
    static constexpr std::uint16_t kMeasuring = 0xFFFE;

    // Offsets and references take 1 to 8 bytes; other writers use sizes such as 3.
    static bool validIntegerSize(std::size_t size) { return size >= 1 && size <= 8; }

    std::optional<std::uint64_t> offsetOf(std::uint64_t object) const {
        if (object >= objectCount_) {
            return std::nullopt;
        }
        const std::uint64_t offset =
            readBigEndian(bytes_ + tableOffset_ + object * offsetSize_, offsetSize_);
        if (offset < kMagic.size() || offset >= tableOffset_) {
            return std::nullopt;
        }
        return offset;
    }

    // Whether size bytes from at lie inside the objects.
    bool fits(std::uint64_t at, std::uint64_t size) const {
        return at <= tableOffset_ && size <= tableOffset_ - at;
    }

    // The object with that number, when its kind is one a Value holds and its content fits.
    std::optional<Object> objectAt(std::uint64_t number) const {
        const auto offset = offsetOf(number);
        if (!offset) {
            return std::nullopt;
        }
        Object object{bytes_[*offset], 0, *offset + 1};
        const std::uint8_t low = object.marker & 0x0F;
        switch (object.kind()) {
        case 0x00:
            return object.marker == kFalse || object.marker == kTrue ? std::optional(object)
                                                                     : std::nullopt;
        case kInteger:
            return low <= 4 && fits(object.at, std::uint64_t{1} << low) ? std::optional(object)
                                                                        : std::nullopt;
        case kReal:
            return (low == 2 || low == 3) && fits(object.at, std::uint64_t{1} << low)
                       ? std::optional(object)
                       : std::nullopt;
        case kDate & 0xF0:
            return object.marker == kDate && fits(object.at, 8) ? std::optional(object)
                                                                : std::nullopt;
        case kData:
        case kASCIIString:
        case kUTF16String:
        case kArray:
        case kDictionary:
            break;
        default: // UIDs, sets, nulls and fills: no Value holds them
            return std::nullopt;
        }
        if (low != 0x0F) {
            object.count = low;
        } else {
            // The count follows as an integer object.
            if (!fits(object.at, 1) || (bytes_[object.at] & 0xF0) != kInteger) {
                return std::nullopt;
            }
            const std::size_t size = std::size_t{1} << (bytes_[object.at] & 0x0F);
            if (size > 8 || !fits(object.at + 1, size)) {
                return std::nullopt;
            }
            object.count = readBigEndian(bytes_ + object.at + 1, size);
            object.at += 1 + size;
        }
        // The width of one unit of content; dividing first keeps the product from overflowing.
        std::uint64_t unit = 1;
        if (object.kind() == kUTF16String) {
            unit = 2;
        } else if (object.kind() == kArray) {
            unit = refSize_;
        } else if (object.kind() == kDictionary) {
            unit = 2 * refSize_;
        }
        if (object.count > tableOffset_ / unit || !fits(object.at, object.count * unit)) {
            return std::nullopt;
        }
        return object;
    }

    std::uint64_t referenceAt(std::uint64_t at, std::uint64_t index) const {
        return readBigEndian(bytes_ + at + index * refSize_, refSize_);
    }

    // Records the object's height (levels of containers in it) and what it expands to; false
    // when it is refused.
    bool measure(std::uint64_t number, unsigned depth) {
        if (number >= objectCount_ || height_[number] == kMeasuring) {
            return false; // past the objects, or a loop
        }
        if (height_[number] != kUnmeasured) {
            return depth + height_[number] <= kPropertyListMaxDepth;
        }
        const auto object = depth <= kPropertyListMaxDepth ? objectAt(number) : std::nullopt;
        if (!object) {
            return false;
        }
        height_[number] = kMeasuring;
        std::uint64_t cost = kPropertyListValueCost;
        unsigned height = 0;
        const auto add = [&](std::uint64_t child) {
            if (!measure(child, depth + 1)) {
                return false;
            }
            // Each term is within the budget, so the sum cannot overflow before the check.
            cost += cost_[child];
            height = std::max(height, 1u + height_[child]);
            return cost <= budget_;
        };
        switch (object->kind()) {
        case kData:
        case kASCIIString:
            cost += object->count;
            break;
        case kUTF16String:
            cost += 3 * object->count; // the most its UTF-8 form takes
            break;
        case kArray:
            for (std::uint64_t i = 0; i < object->count; ++i) {
                if (!add(referenceAt(object->at, i))) {
                    return false;
                }
            }
            break;
        case kDictionary:
            for (std::uint64_t i = 0; i < object->count; ++i) {
                const std::uint64_t key = referenceAt(object->at, i);
                const auto keyObject = objectAt(key);
                if (!keyObject ||
                    (keyObject->kind() != kASCIIString && keyObject->kind() != kUTF16String) ||
                    !add(key) || !add(referenceAt(object->at, object->count + i))) {
                    return false;
                }
            }
            break;
        default:
            break;
        }
        if (cost > budget_) {
            return false;
        }
        cost_[number] = cost;
        height_[number] = static_cast<std::uint16_t>(height);
        return true;
    }

    std::optional<Value> readInteger(const Object& object) const {
        const std::size_t size = std::size_t{1} << (object.marker & 0x0F);
        const unsigned char* content = bytes_ + object.at;
        if (size <= 8) {
            return Value(static_cast<std::int64_t>(readBigEndian(content, size)));
        }
        // Sixteen bytes: a signed 128-bit integer, of which the 64-bit ranges are kept.
        const std::uint64_t high = readBigEndian(content, 8);
        const std::uint64_t low = readBigEndian(content + 8, 8);
        if (high == 0) {
            return Value(low);
        }
        if (high == ~std::uint64_t{0} && (low >> 63) != 0) {
            return Value(static_cast<std::int64_t>(low));
        }
        return std::nullopt;
    }

    double readDouble(const Object& object) const {
        if ((object.marker & 0x0F) == 2) {
            return std::bit_cast<float>(
                static_cast<std::uint32_t>(readBigEndian(bytes_ + object.at, 4)));
        }
        return std::bit_cast<double>(readBigEndian(bytes_ + object.at, 8));
    }

    std::optional<std::string> readString(const Object& object) const {
        const auto* content = bytes_ + object.at;
        if (object.kind() == kASCIIString) {
            std::string text(reinterpret_cast<const char*>(content), object.count);
            for (char c : text) {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    return std::nullopt;
                }
            }
            return text;
        }
        std::string text;
        text.reserve(object.count);
        for (std::uint64_t i = 0; i < object.count;) {
            UChar32 c = static_cast<UChar32>(readBigEndian(content + 2 * i++, 2));
            if (U16_IS_SURROGATE(c)) {
                if (!U16_IS_SURROGATE_LEAD(c) || i == object.count) {
                    return std::nullopt;
                }
                const auto trail = static_cast<UChar32>(readBigEndian(content + 2 * i++, 2));
                if (!U16_IS_TRAIL(trail)) {
                    return std::nullopt;
                }
                c = U16_GET_SUPPLEMENTARY(c, trail);
            }
            char utf8[4];
            std::int32_t length = 0;
            U8_APPEND_UNSAFE(utf8, length, c);
            text.append(utf8, static_cast<std::size_t>(length));
        }
        return text;
    }

    // Builds a measured object; what measuring checked holds.
    std::optional<Value> build(std::uint64_t number) const {
        const Object object = *objectAt(number);
        switch (object.kind()) {
        case 0x00:
            return Value(object.marker == kTrue);
        case kInteger:
            return readInteger(object);
        case kReal:
            return Value(readDouble(object));
        case kDate & 0xF0:
            return Value(NSDate{readDouble(object)});
        case kData:
            return Value(NSData{
                std::string(reinterpret_cast<const char*>(bytes_ + object.at), object.count)});
        case kASCIIString:
        case kUTF16String:
            if (auto text = readString(object)) {
                return Value(std::move(*text));
            }
            return std::nullopt;
        case kArray: {
            NSArray array;
            array.reserve(object.count);
            for (std::uint64_t i = 0; i < object.count; ++i) {
                auto item = build(referenceAt(object.at, i));
                if (!item) {
                    return std::nullopt;
                }
                array.push_back(std::move(*item));
            }
            return Value(std::move(array));
        }
        default: { // a dictionary
            NSDictionary dictionary;
            for (std::uint64_t i = 0; i < object.count; ++i) {
                auto key = readString(*objectAt(referenceAt(object.at, i)));
                auto value = key ? build(referenceAt(object.at, object.count + i)) : std::nullopt;
                if (!value) {
                    return std::nullopt;
                }
                // Writers put the keys in order, so the end is where each one goes: a
                // comparison instead of a search. A repeated key still keeps its last value.
                dictionary.insert_or_assign(dictionary.end(), std::move(*key), std::move(*value));
            }
            return Value(std::move(dictionary));
        }
        }
    }

    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t tableOffset_ = 0;
    std::uint64_t budget_ = 0;
    // Per object number: what it expands to, and its height (or whether it is being measured).
    std::vector<std::uint64_t> cost_;
    std::vector<std::uint16_t> height_;
};

std::optional<std::string> refusalOfText(const std::string& text, const char* what) {
    if (isValidUTF8(text)) {
        return std::nullopt;
    }
    return std::string(what) + " is not valid UTF-8 text";
}

std::optional<std::string> refusalOf(const Value& value, int depth) {
    // Depth first: the reader refuses any value this deep, text included.
    if (depth > kPropertyListMaxDepth) {
        return "a value nested deeper than " + std::to_string(kPropertyListMaxDepth) + " levels";
    }
    if (const auto* text = value.asString()) {
        return refusalOfText(*text, "a text");
    }
    if (const auto* array = value.asArray()) {
        for (const auto& item : *array) {
            if (auto refusal = refusalOf(item, depth + 1)) {
                return refusal;
            }
        }
    } else if (const auto* dictionary = value.asDictionary()) {
        for (const auto& [key, item] : *dictionary) {
            auto refusal = refusalOfText(key, "a key");
            if (!refusal) {
                refusal = refusalOf(item, depth + 1);
            }
            if (refusal) {
                return refusal;
            }
        }
    }
    return std::nullopt;
}

std::size_t bytesFor(std::uint64_t largest) {
    if (largest <= 0xFF) {
        return 1;
    }
    if (largest <= 0xFFFF) {
        return 2;
    }
    return largest <= 0xFFFFFFFF ? 4 : 8;
}

// Each distinct value is written once, as other writers do, and every equal value refers to it.
// Objects are numbered children first, so that the top object is the last one. Each is encoded
// straight into the output, with eight-byte references, and looked up by those bytes among the
// objects before it: an equal one takes its bytes back, and since a container's references are
// the numbers of its (already shared) items, equal containers share too. Once the count is known
// the references are narrowed in place to the width it needs.
class Writer {
public:
    // Root is a Value or a dictionary written as one.
    template <typename Root> explicit Writer(const Root& root) {
        Estimate expected;
        expected.add(root);
        offsets_.reserve(expected.objects);
        pending_.reserve(expected.objects);
        resizeTable(std::max(std::bit_ceil(2 * expected.objects), std::size_t{64}));
        out_.reserve(expected.bytes);
        out_.append(kMagic);
        const std::uint64_t top = intern(root, 0);
        const std::size_t refSize = bytesFor(offsets_.size() - 1);
        narrowReferences(refSize);
        const std::uint64_t tableOffset = out_.size();
        const std::size_t offsetSize = bytesFor(offsets_.back());
        char* table = appendRoom(offsetSize * offsets_.size());
        for (std::uint64_t offset : offsets_) {
            storeBigEndian(table, offset, offsetSize);
            table += offsetSize;
        }
        out_.append(6, '\0');
        out_.push_back(static_cast<char>(offsetSize));
        out_.push_back(static_cast<char>(refSize));
        appendBigEndian(offsets_.size(), 8);
        appendBigEndian(top, 8);
        appendBigEndian(tableOffset, 8);
        // A store that its reader would refuse would lose every value in it at the next launch.
        if (weight_ >
            kPropertyListExpansionAllowance + kPropertyListBytesPerFileByte * out_.size()) {
            throw std::invalid_argument(
                "not a property list: its equal values, written once each, would expand past what "
                "a reader accepts");
        }
    }

    std::string take() { return std::move(out_); }

private:
    // The table is open-addressed over the objects' encodings. A slot's tag is 0 when it is
    // free, else 0x80 and seven bits of the encoding's hash: the tags are small enough to stay
    // in the cache, and settle most mismatches without reading the slot's number or encoding.
    static std::uint8_t tagOf(std::uint64_t hash) { return 0x80 | (hash >> 57); }

    static std::uint64_t hashOf(std::string_view bytes) {
        return XXH3_64bits(bytes.data(), bytes.size());
    }

    // What the output takes, guessed from the top container's own level as though its items
    // were distinct - exact in objects for a store of scalars - so that the table, the output and
    // the references seldom grow, each growth being a copy into memory not yet touched.
    struct Estimate {
        std::size_t objects = 0;
        std::size_t bytes = kMagic.size() + kTrailerSize;

        // An object: its marker and count, content, offset and a reference to it; a container's
        // items count only at the top.
        void addObject(const Value& value) {
            objects += 1;
            bytes += 10 + 8 + 8;
            if (const auto* text = value.asString()) {
                bytes += text->size();
            } else if (const auto* data = std::get_if<NSData>(&value.storage())) {
                bytes += data->bytes.size();
            } else if (!value.asArray() && !value.asDictionary()) {
                bytes += 16;
            }
        }

        void add(const NSDictionary& dictionary) {
            objects += 1;
            bytes += 10 + 8;
            for (const auto& [key, item] : dictionary) {
                objects += 1;
                bytes += 10 + 8 + 8 + key.size();
                addObject(item);
            }
        }

        void add(const Value& value) {
            if (const auto* dictionary = value.asDictionary()) {
                add(*dictionary);
            } else if (const auto* array = value.asArray()) {
                objects += 1;
                bytes += 10 + 8;
                for (const auto& item : *array) {
                    addObject(item);
                }
            } else {
                addObject(value);
            }
        }
    };

    // The encoding of an object before the one that starts at end.
    std::string_view encodingOf(std::uint64_t number, std::size_t end) const {
        const std::size_t from = offsets_[number];
        const std::size_t to = number + 1 < offsets_.size() ? offsets_[number + 1] : end;
        return std::string_view(out_).substr(from, to - from);
    }

    // The number of the object encoded from start to the end of the output: an equal earlier
    // one's, which takes the bytes back, or a new number.
    std::uint64_t number(std::size_t start) {
        const std::string_view encoding = std::string_view(out_).substr(start);
        const std::uint64_t hash = hashOf(encoding);
        const std::uint8_t tag = tagOf(hash);
        const std::size_t mask = tags_.size() - 1;
        std::size_t slot = hash & mask;
        for (; tags_[slot] != 0; slot = (slot + 1) & mask) {
            if (tags_[slot] == tag && encodingOf(numbers_[slot], start) == encoding) {
                out_.resize(start);
                return numbers_[slot];
            }
        }
        if (offsets_.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("a property list of more distinct values than it can number");
        }
        tags_[slot] = tag;
        numbers_[slot] = static_cast<std::uint32_t>(offsets_.size());
        offsets_.push_back(start);
        if (2 * offsets_.size() > tags_.size()) {
            resizeTable(2 * tags_.size());
        }
        return offsets_.size() - 1;
    }

    // Places every object in a table of that many slots, which keeps it at most half full so
    // that a probe ends soon.
    void resizeTable(std::size_t size) {
        tags_.assign(size, 0);
        numbers_.resize(size);
        const std::size_t mask = size - 1;
        for (std::uint64_t number = 0; number < offsets_.size(); ++number) {
            const std::uint64_t hash = hashOf(encodingOf(number, out_.size()));
            std::size_t slot = hash & mask;
            while (tags_[slot] != 0) {
                slot = (slot + 1) & mask;
            }
            tags_[slot] = tagOf(hash);
            numbers_[slot] = static_cast<std::uint32_t>(number);
        }
    }

    std::uint64_t intern(const Value& value, int depth) {
        if (depth > kPropertyListMaxDepth) {
            throw std::invalid_argument("not a property list: " + *refusalOf(value, depth));
        }
        if (!value.asDictionary()) {
            weight_ += kPropertyListValueCost; // a dictionary weighs itself with its keys
        }
        struct Visitor {
            Writer& w;
            int depth;
            std::uint64_t operator()(bool b) const {
                const std::size_t start = w.out_.size();
                w.out_.push_back(static_cast<char>(b ? kTrue : kFalse));
                return w.number(start);
            }
            std::uint64_t operator()(std::int64_t i) const {
                const std::size_t start = w.out_.size();
                if (i < 0) {
                    w.out_.push_back(static_cast<char>(kInteger | 3));
                    w.appendBigEndian(static_cast<std::uint64_t>(i), 8);
                } else {
                    w.appendInteger(static_cast<std::uint64_t>(i));
                }
                return w.number(start);
            }
            std::uint64_t operator()(std::uint64_t u) const {
                // Above the signed range: sixteen bytes, as the platform writes them.
                const std::size_t start = w.out_.size();
                w.out_.push_back(static_cast<char>(kInteger | 4));
                w.appendBigEndian(0, 8);
                w.appendBigEndian(u, 8);
                return w.number(start);
            }
            std::uint64_t operator()(double d) const { return w.numberOfReal(kReal | 3, d); }
            std::uint64_t operator()(const std::string& s) const { return w.numberOfText(s); }
            std::uint64_t operator()(const NSData& d) const {
                const std::size_t start = w.out_.size();
                w.appendMarker(kData, d.bytes.size());
                w.out_.append(d.bytes);
                w.weight_ += d.bytes.size();
                return w.number(start);
            }
            std::uint64_t operator()(const NSDate& d) const {
                return w.numberOfReal(kDate, d.secondsSinceReferenceDate);
            }
            std::uint64_t operator()(const NSArray& a) const {
                const std::size_t first = w.pending_.size();
                for (const auto& item : a) {
                    w.pending_.push_back(w.intern(item, depth + 1));
                }
                return w.numberOfContainer(kArray, a.size(), first, depth);
            }
            std::uint64_t operator()(const NSDictionary& d) const { return w.intern(d, depth); }
        };
        return std::visit(Visitor{*this, depth}, value.storage());
    }

    std::uint64_t intern(const NSDictionary& dictionary, int depth) {
        weight_ += kPropertyListValueCost * (1 + dictionary.size());
        const std::size_t first = pending_.size();
        for (const auto& [key, item] : dictionary) {
            pending_.push_back(numberOfText(key));
        }
        for (const auto& [key, item] : dictionary) {
            pending_.push_back(intern(item, depth + 1));
        }
        return numberOfContainer(kDictionary, dictionary.size(), first, depth);
    }

    std::uint64_t numberOfReal(std::uint8_t marker, double d) {
        const std::size_t start = out_.size();
        out_.push_back(static_cast<char>(marker));
        appendBigEndian(std::bit_cast<std::uint64_t>(d), 8);
        return number(start);
    }

    std::uint64_t numberOfText(const std::string& text) {
        const std::size_t start = out_.size();
        if (std::all_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            appendMarker(kASCIIString, text.size());
            out_.append(text);
            weight_ += text.size();
            return number(start);
        }
        units_.clear();
        const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto length = static_cast<std::int64_t>(text.size());
        for (std::int64_t i = 0; i < length;) {
            UChar32 c = 0;
            U8_NEXT(s, i, length, c);
            if (c < 0) {
                throw std::invalid_argument("not a property list: " +
                                            *refusalOfText(text, "a text or key"));
            }
            if (U_IS_BMP(c)) {
                units_.push_back(static_cast<char16_t>(c));
            } else {
                units_.push_back(static_cast<char16_t>(U16_LEAD(c)));
                units_.push_back(static_cast<char16_t>(U16_TRAIL(c)));
            }
        }
        appendMarker(kUTF16String, units_.size());
        weight_ += 3 * units_.size(); // as the reader weighs text in UTF-16
        for (char16_t unit : units_) {
            appendBigEndian(unit, 2);
        }
        return number(start);
    }

    // The container whose references (its items, or a dictionary's keys and then its values)
    // are pending from first, which it takes off.
    std::uint64_t numberOfContainer(std::uint8_t kind, std::size_t count, std::size_t first,
                                    int depth) {
        const std::size_t start = out_.size();
        appendMarker(kind, count);
        char* references = appendRoom(8 * (pending_.size() - first));
        for (std::size_t i = first; i < pending_.size(); ++i) {
            storeBigEndian(references, pending_[i], 8);
            references += 8;
        }
        pending_.resize(first);
        std::uint64_t found = offsets_.size();
        if (depth == 0) {
            // The top object holds every other one, so none can equal it: it is not looked up.
            offsets_.push_back(start);
        } else {
            found = number(start);
        }
        firstContainer_ = std::min(firstContainer_, found);
        return found;
    }

    // Rewrites each container's eight-byte references size bytes wide, moving every object after
    // the first container down to close the gaps; an object never lands past where it was read.
    void narrowReferences(std::size_t size) {
        if (firstContainer_ >= offsets_.size()) {
            return;
        }
        char* bytes = out_.data();
        std::size_t to = offsets_[firstContainer_];
        for (std::size_t number = firstContainer_; number < offsets_.size(); ++number) {
            std::size_t from = offsets_[number];
            const std::size_t end =
                number + 1 < offsets_.size() ? offsets_[number + 1] : out_.size();
            offsets_[number] = to;
            const auto marker = static_cast<std::uint8_t>(bytes[from]);
            std::size_t kept = end - from; // all of a scalar, a container's marker and count
            if ((marker & 0xF0) == kArray || (marker & 0xF0) == kDictionary) {
                kept = (marker & 0x0F) == 0x0F
                           ? 2 + (std::size_t{1}
                                  << (static_cast<std::uint8_t>(bytes[from + 1]) & 0x0F))
                           : 1;
            }
            std::memmove(bytes + to, bytes + from, kept);
            to += kept;
            for (from += kept; from < end; from += 8) {
                storeBigEndian(
                    bytes + to,
                    readBigEndian(reinterpret_cast<const unsigned char*>(bytes + from), 8), size);
                to += size;
            }
        }
        out_.resize(to);
    }

    static void storeBigEndian(char* at, std::uint64_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            at[i] = static_cast<char>(value >> (8 * (size - 1 - i)));
        }
    }

    // Size more bytes at the end of the output, for the caller to fill.
    char* appendRoom(std::size_t size) {
        out_.resize(out_.size() + size);
        return out_.data() + out_.size() - size;
    }

    void appendBigEndian(std::uint64_t value, std::size_t size) {
        storeBigEndian(appendRoom(size), value, size);
    }

    void appendMarker(std::uint8_t kind, std::uint64_t count) {
        if (count < 15) {
            out_.push_back(static_cast<char>(kind | count));
            return;
        }
        out_.push_back(static_cast<char>(kind | 0x0F));
        appendInteger(count);
    }

    void appendInteger(std::uint64_t value) {
        const std::size_t size = bytesFor(value);
        out_.push_back(static_cast<char>(kInteger | std::countr_zero(size)));
        appendBigEndian(value, size);
    }

    // Per object, where its encoding starts: in the first pass with eight-byte references, then
    // where it is written.
    std::vector<std::uint64_t> offsets_;
    // The table's slots, a power of two of them; see tagOf.
    std::vector<std::uint8_t> tags_;
    std::vector<std::uint32_t> numbers_;
    // The references of the containers being encoded, innermost last.
    std::vector<std::uint64_t> pending_;
    // The lowest number of a container: the objects before it keep their place.
    std::uint64_t firstContainer_ = std::numeric_limits<std::uint64_t>::max();
    std::u16string units_; // a non-ASCII text's UTF-16 units, while it is encoded
    std::string out_;
    // What the values weigh expanded, every reference to a shared one counted, as a reader
    // weighs them against its budget.
    std::uint64_t weight_ = 0;
};

} // namespace

std::optional<Value> valueFromBinaryPropertyList(std::string_view bytes) {
    try {
        return Reader(bytes).read();
    } catch (const std::bad_alloc&) {
        return std::nullopt; // a refusal like any other, so that the caller can move it aside
    }
}

std::optional<std::string> propertyListRefusal(const Value& value) {
    return refusalOf(value, 0);
}

std::string binaryPropertyListData(const Value& value) {
    return Writer(value).take();
}

std::string binaryPropertyListData(const NSDictionary& root) {
    return Writer(root).take();
}
