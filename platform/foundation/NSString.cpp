#include "platform/foundation/NSString.h"

#include "platform/foundation/NSURL.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "platform/foundation/NSFileManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool isTrimmed(UChar32 c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || (U_GET_GC_MASK(c) & U_GC_Z_MASK) != 0;
}

const icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !normalizer) {
        std::abort();
    }
    return *normalizer;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kNormalizationPiece = std::size_t{1} << 20;

std::string canonicalPiece(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (nfc().isNormalized(unicode, status) && U_SUCCESS(status)) {
        return std::string(text);
    }
    status = U_ZERO_ERROR;
    icu::UnicodeString normalized = nfc().normalize(unicode, status);
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

// Where a piece that starts at the beginning of text and is about size bytes long may end:
// before the first character from there on that starts a new normalisation segment.
std::size_t pieceEnd(std::string_view text, std::size_t size) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    auto i = static_cast<std::int64_t>(size);
    while (i > 0 && U8_IS_TRAIL(s[i])) {
        --i;
    }
    while (i < length) {
        const std::int64_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0 || nfc().hasBoundaryBefore(c)) {
            return start > 0 ? static_cast<std::size_t>(start) : static_cast<std::size_t>(i);
        }
    }
    return text.size();
}

} // namespace

std::string stringByTrimmingWhitespaceAndNewlines(std::string_view text) {
    // 64-bit positions, so that text past 2 GiB does not wrap.
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t begin = 0;
    while (begin < length) {
        std::int64_t next = begin;
        UChar32 c = 0;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !isTrimmed(c)) {
            break;
        }
        begin = next;
    }
    std::int64_t end = length;
    while (end > begin) {
        // Back to the lead byte of the last character (at most three trail bytes), then decode
        // it forward: it must end exactly at end.
        std::int64_t start = end - 1;
        while (start > begin && end - start < 4 && U8_IS_TRAIL(s[start])) {
            --start;
        }
        std::int64_t next = start;
        UChar32 c = 0;
        U8_NEXT(s, next, length, c);
        if (c < 0 || next != end || !isTrimmed(c)) {
            break;
        }
        end = start;
    }
    return std::string(
        text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string canonicalForm(std::string_view text) {
    // ICU takes 32-bit lengths: long text is normalised in pieces, cut before a character that
    // normalisation never combines with what precedes it.
    std::string out;
    while (!text.empty()) {
        const std::size_t cut =
            text.size() <= kNormalizationPiece ? text.size() : pieceEnd(text, kNormalizationPiece);
        out += canonicalPiece(text.substr(0, cut));
        text.remove_prefix(cut);
    }
    return out;
}

bool isEqualToString(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    return canonicalForm(a) == canonicalForm(b);
}

bool isValidUTF8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int64_t>(bytes.size());
    for (std::int64_t i = 0; i < length;) {
        // ASCII, the common case, eight bytes at a time without the decoder.
        std::uint64_t word = 0;
        if (length - i >= 8 && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080) == 0)) {
            i += 8;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> stringWithContentsOfURL(const NSURL& url, NSError* error) {
    auto bytes = NSFileManager::defaultManager()->contentsAtPath(url.path(), error);
    if (bytes && !isValidUTF8(*bytes)) {
        setError(error, "NSCocoaErrorDomain", 261, url.path() + " is not valid UTF-8");
        return std::nullopt;
    }
    // A byte-order mark is a mark, not text: decoding drops it, as the platform's does.
    if (bytes && bytes->starts_with(kByteOrderMark)) {
        bytes->erase(0, kByteOrderMark.size());
    }
    return bytes;
}
