#include "platform/foundation/NSString.h"

#include "platform/foundation/NSURL.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "platform/foundation/NSFileManager.h"

#include <cstdlib>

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

} // namespace

std::string stringByTrimmingWhitespaceAndNewlines(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !isTrimmed(c)) {
            break;
        }
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !isTrimmed(c)) {
            break;
        }
        end = previous;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string canonicalForm(std::string_view text) {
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

bool isEqualToString(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    return canonicalForm(a) == canonicalForm(b);
}

bool isValidUTF8(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t needed = 0;
    u_strFromUTF8(nullptr, 0, &needed, bytes.data(), static_cast<std::int32_t>(bytes.size()),
                  &status);
    return status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_ARGUMENT_ERROR;
}

std::optional<std::string> stringWithContentsOfURL(const NSURL& url, NSError* error) {
    auto bytes = NSFileManager::defaultManager()->contentsAtPath(url.path(), error);
    if (bytes && !isValidUTF8(*bytes)) {
        setError(error, "NSCocoaErrorDomain", 261, url.path() + " is not valid UTF-8");
        return std::nullopt;
    }
    return bytes;
}
