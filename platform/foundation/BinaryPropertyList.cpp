#include "platform/foundation/BinaryPropertyList.h"

#include "platform/foundation/NSString.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

// Layout: "bplist00", the objects, a table of their offsets, and a 32-byte trailer (offset
// size, reference size, object count, top object, table offset; big-endian). An object starts
// with a marker byte: its kind in the high nibble and a count in the low one (15: the count
// follows as an integer object).

namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;
// Deeper nesting than this is refused rather than recursed into (a cycle ends here too).
constexpr int kMaxDepth = 512;
// Values a small file may expand to through shared containers, beyond one per reference.
constexpr std::uint64_t kSharingAllowance = 1 << 16;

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
        budget_ = kSharingAllowance + size_; // every reference takes at least one byte
        return readObject(top, 0);
    }

private:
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

    // The count of the object at offset; at is moved to its content.
    std::optional<std::uint64_t> readCount(std::uint64_t offset, std::uint64_t& at) const {
        at = offset + 1;
        const std::uint8_t low = bytes_[offset] & 0x0F;
        if (low != 0x0F) {
            return low;
        }
        if (!fits(at, 1) || (bytes_[at] & 0xF0) != kInteger) {
            return std::nullopt;
        }
        const std::size_t size = std::size_t{1} << (bytes_[at] & 0x0F);
        if (size > 8 || !fits(at + 1, size)) {
            return std::nullopt;
        }
        const std::uint64_t count = readBigEndian(bytes_ + at + 1, size);
        at += 1 + size;
        return count;
    }

    std::optional<Value> readInteger(std::uint64_t offset) const {
        const std::size_t size = std::size_t{1} << (bytes_[offset] & 0x0F);
        if (size > 16 || !fits(offset + 1, size)) {
            return std::nullopt;
        }
        const unsigned char* content = bytes_ + offset + 1;
        if (size < 8) {
            return Value(static_cast<std::int64_t>(readBigEndian(content, size)));
        }
        if (size == 8) {
            return Value(static_cast<std::int64_t>(readBigEndian(content, 8)));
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

    std::optional<double> readDouble(std::uint64_t offset) const {
        const std::size_t size = std::size_t{1} << (bytes_[offset] & 0x0F);
        if (!fits(offset + 1, size)) {
            return std::nullopt;
        }
        if (size == 4) {
            return std::bit_cast<float>(
                static_cast<std::uint32_t>(readBigEndian(bytes_ + offset + 1, 4)));
        }
        if (size == 8) {
            return std::bit_cast<double>(readBigEndian(bytes_ + offset + 1, 8));
        }
        return std::nullopt;
    }

    std::optional<std::string> readString(std::uint64_t offset) const {
        std::uint64_t at = 0;
        const auto count = readCount(offset, at);
        if (!count) {
            return std::nullopt;
        }
        if ((bytes_[offset] & 0xF0) == kASCIIString) {
            if (!fits(at, *count)) {
                return std::nullopt;
            }
            std::string text(reinterpret_cast<const char*>(bytes_ + at), *count);
            for (char c : text) {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    return std::nullopt;
                }
            }
            return text;
        }
        if ((bytes_[offset] & 0xF0) != kUTF16String || *count > tableOffset_ / 2 ||
            !fits(at, *count * 2)) {
            return std::nullopt;
        }
        std::string text;
        text.reserve(*count);
        for (std::uint64_t i = 0; i < *count;) {
            UChar32 c = static_cast<UChar32>(readBigEndian(bytes_ + at + 2 * i++, 2));
            if (U16_IS_SURROGATE(c)) {
                if (!U16_IS_SURROGATE_LEAD(c) || i == *count) {
                    return std::nullopt;
                }
                const auto trail = static_cast<UChar32>(readBigEndian(bytes_ + at + 2 * i++, 2));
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

    // The references of a container: count of them from at (which it moves past them).
    std::optional<std::vector<std::uint64_t>> readReferences(std::uint64_t& at,
                                                             std::uint64_t count) const {
        if (count > tableOffset_ / refSize_ || !fits(at, count * refSize_)) {
            return std::nullopt;
        }
        std::vector<std::uint64_t> references(count);
        for (auto& reference : references) {
            reference = readBigEndian(bytes_ + at, refSize_);
            at += refSize_;
        }
        return references;
    }

    std::optional<Value> readObject(std::uint64_t object, int depth) {
        const auto offset = offsetOf(object);
        if (!offset || depth > kMaxDepth || budget_ == 0) {
            return std::nullopt;
        }
        --budget_;
        const std::uint8_t marker = bytes_[*offset];
        switch (marker & 0xF0) {
        case 0x00:
            if (marker == kFalse || marker == kTrue) {
                return Value(marker == kTrue);
            }
            return std::nullopt;
        case kInteger:
            return readInteger(*offset);
        case kReal:
            if (auto d = readDouble(*offset)) {
                return Value(*d);
            }
            return std::nullopt;
        case kDate & 0xF0:
            if (auto d = marker == kDate ? readDouble(*offset) : std::nullopt) {
                return Value(NSDate{*d});
            }
            return std::nullopt;
        case kData: {
            std::uint64_t at = 0;
            const auto count = readCount(*offset, at);
            if (!count || !fits(at, *count)) {
                return std::nullopt;
            }
            return Value(NSData{std::string(reinterpret_cast<const char*>(bytes_ + at), *count)});
        }
        case kASCIIString:
        case kUTF16String:
            if (auto text = readString(*offset)) {
                return Value(std::move(*text));
            }
            return std::nullopt;
        case kArray:
            return readArray(*offset, depth);
        case kDictionary:
            return readDictionary(*offset, depth);
        default: // UIDs, sets, nulls and fills: no Value holds them
            return std::nullopt;
        }
    }

    std::optional<Value> readArray(std::uint64_t offset, int depth) {
        std::uint64_t at = 0;
        const auto count = readCount(offset, at);
        const auto references = count ? readReferences(at, *count) : std::nullopt;
        if (!references) {
            return std::nullopt;
        }
        NSArray array;
        array.reserve(references->size());
        for (std::uint64_t reference : *references) {
            auto item = readObject(reference, depth + 1);
            if (!item) {
                return std::nullopt;
            }
            array.push_back(std::move(*item));
        }
        return Value(std::move(array));
    }

    std::optional<Value> readDictionary(std::uint64_t offset, int depth) {
        std::uint64_t at = 0;
        const auto count = readCount(offset, at);
        const auto keys = count ? readReferences(at, *count) : std::nullopt;
        const auto values = keys ? readReferences(at, *count) : std::nullopt;
        if (!values) {
            return std::nullopt;
        }
        NSDictionary dictionary;
        for (std::size_t i = 0; i < keys->size(); ++i) {
            const auto keyOffset = offsetOf((*keys)[i]);
            const std::uint8_t kind = keyOffset ? bytes_[*keyOffset] & 0xF0 : 0;
            auto key = kind == kASCIIString || kind == kUTF16String ? readString(*keyOffset)
                                                                    : std::nullopt;
            auto value = key ? readObject((*values)[i], depth + 1) : std::nullopt;
            if (!value) {
                return std::nullopt;
            }
            dictionary.insert_or_assign(std::move(*key), std::move(*value));
        }
        return Value(std::move(dictionary));
    }

    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t tableOffset_ = 0;
    std::uint64_t budget_ = 0;
};

std::optional<std::string> refusalOfText(const std::string& text, const char* what) {
    if (isValidUTF8(text)) {
        return std::nullopt;
    }
    return std::string(what) + " is not valid UTF-8 text";
}

std::optional<std::string> refusalOf(const Value& value, int depth) {
    // Depth first: the reader refuses any value this deep, text included.
    if (depth > kMaxDepth) {
        return "a value nested deeper than " + std::to_string(kMaxDepth) + " levels";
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

// Objects are written children first, so that a container knows their numbers; the top object
// is the last one.
class Writer {
public:
    // Root is a Value or an NSDictionary.
    template <class Root>
    explicit Writer(const Root& root) : refSize_(bytesFor(countObjects(root) - 1)) {
        out_.append(kMagic);
        const std::uint64_t top = writeRoot(root);
        const std::uint64_t tableOffset = out_.size();
        const std::size_t offsetSize = bytesFor(offsets_.empty() ? 0 : offsets_.back());
        for (std::uint64_t offset : offsets_) {
            appendBigEndian(offset, offsetSize);
        }
        out_.append(6, '\0');
        out_.push_back(static_cast<char>(offsetSize));
        out_.push_back(static_cast<char>(refSize_));
        appendBigEndian(offsets_.size(), 8);
        appendBigEndian(top, 8);
        appendBigEndian(tableOffset, 8);
    }

    std::string take() { return std::move(out_); }

private:
    static std::uint64_t countObjects(const Value& value) {
        std::uint64_t count = 1;
        if (const auto* array = value.asArray()) {
            for (const auto& item : *array) {
                count += countObjects(item);
            }
        } else if (const auto* dictionary = value.asDictionary()) {
            count = countObjects(*dictionary);
        }
        return count;
    }

    static std::uint64_t countObjects(const NSDictionary& dictionary) {
        std::uint64_t count = 1;
        for (const auto& [key, item] : dictionary) {
            count += 1 + countObjects(item);
        }
        return count;
    }

    std::uint64_t writeRoot(const Value& value) { return write(value, 0); }
    std::uint64_t writeRoot(const NSDictionary& dictionary) {
        return writeDictionary(dictionary, 0);
    }

    void appendBigEndian(std::uint64_t value, std::size_t size) {
        for (std::size_t i = size; i-- > 0;) {
            out_.push_back(static_cast<char>(value >> (8 * i)));
        }
    }

    std::uint64_t begin() {
        offsets_.push_back(out_.size());
        return offsets_.size() - 1;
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

    std::uint64_t writeString(const std::string& text) {
        const std::uint64_t number = begin();
        bool ascii = true;
        for (char c : text) {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        }
        if (ascii) {
            appendMarker(kASCIIString, text.size());
            out_.append(text);
            return number;
        }
        std::u16string units;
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
                units.push_back(static_cast<char16_t>(c));
            } else {
                units.push_back(static_cast<char16_t>(U16_LEAD(c)));
                units.push_back(static_cast<char16_t>(U16_TRAIL(c)));
            }
        }
        appendMarker(kUTF16String, units.size());
        for (char16_t unit : units) {
            appendBigEndian(unit, 2);
        }
        return number;
    }

    std::uint64_t writeReal(std::uint8_t marker, double d) {
        const std::uint64_t number = begin();
        out_.push_back(static_cast<char>(marker));
        appendBigEndian(std::bit_cast<std::uint64_t>(d), 8);
        return number;
    }

    std::uint64_t write(const Value& value, int depth) {
        if (depth > kMaxDepth) {
            throw std::invalid_argument("not a property list: " + *refusalOf(value, depth));
        }
        struct Visitor {
            Writer& w;
            int depth;
            std::uint64_t operator()(bool b) const {
                const std::uint64_t number = w.begin();
                w.out_.push_back(static_cast<char>(b ? kTrue : kFalse));
                return number;
            }
            std::uint64_t operator()(std::int64_t i) const {
                const std::uint64_t number = w.begin();
                if (i < 0) {
                    w.out_.push_back(static_cast<char>(kInteger | 3));
                    w.appendBigEndian(static_cast<std::uint64_t>(i), 8);
                } else {
                    w.appendInteger(static_cast<std::uint64_t>(i));
                }
                return number;
            }
            std::uint64_t operator()(std::uint64_t u) const {
                // Above the signed range: sixteen bytes, as the platform writes them.
                const std::uint64_t number = w.begin();
                w.out_.push_back(static_cast<char>(kInteger | 4));
                w.appendBigEndian(0, 8);
                w.appendBigEndian(u, 8);
                return number;
            }
            std::uint64_t operator()(double d) const { return w.writeReal(kReal | 3, d); }
            std::uint64_t operator()(const std::string& s) const { return w.writeString(s); }
            std::uint64_t operator()(const NSData& d) const {
                const std::uint64_t number = w.begin();
                w.appendMarker(kData, d.bytes.size());
                w.out_.append(d.bytes);
                return number;
            }
            std::uint64_t operator()(const NSDate& d) const {
                return w.writeReal(kDate, d.secondsSinceReferenceDate);
            }
            std::uint64_t operator()(const NSArray& a) const {
                std::vector<std::uint64_t> items;
                items.reserve(a.size());
                for (const auto& item : a) {
                    items.push_back(w.write(item, depth + 1));
                }
                const std::uint64_t number = w.begin();
                w.appendMarker(kArray, a.size());
                w.appendReferences(items);
                return number;
            }
            std::uint64_t operator()(const NSDictionary& d) const {
                return w.writeDictionary(d, depth);
            }
        };
        return std::visit(Visitor{*this, depth}, value.storage());
    }

    std::uint64_t writeDictionary(const NSDictionary& d, int depth) {
        std::vector<std::uint64_t> keys;
        std::vector<std::uint64_t> values;
        keys.reserve(d.size());
        values.reserve(d.size());
        for (const auto& [key, item] : d) {
            keys.push_back(writeString(key));
            values.push_back(write(item, depth + 1));
        }
        const std::uint64_t number = begin();
        appendMarker(kDictionary, d.size());
        appendReferences(keys);
        appendReferences(values);
        return number;
    }

    void appendReferences(const std::vector<std::uint64_t>& references) {
        for (std::uint64_t reference : references) {
            appendBigEndian(reference, refSize_);
        }
    }

    const std::size_t refSize_;
    std::string out_;
    std::vector<std::uint64_t> offsets_;
};

} // namespace

std::optional<Value> valueFromBinaryPropertyList(std::string_view bytes) {
    return Reader(bytes).read();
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
