#include "platform/react/EngineText.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Whether a 3-byte sequence may hold a surrogate: the engine writes them, UTF-8 has none.
enum class Surrogates { Allowed, IllFormed };

// One sequence: a code point of up to four bytes; none for an ill-formed part, which is as long
// as its longest start that could still have become a sequence (at least one byte).
struct Sequence {
    std::optional<char32_t> codePoint;
    std::size_t length;
};

Sequence nextSequence(std::string_view bytes, std::size_t at, Surrogates surrogates) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    // The length of the sequence and the range of its second byte, which rules out overlong
    // forms, code points above U+10FFFF and, where they are ill-formed, surrogates.
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    char32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED && surrogates == Surrogates::IllFormed ? 0x9F : 0xBF;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
        codePoint = lead & 0x07;
    } else {
        return {std::nullopt, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const bool inRange = at + i < bytes.size() && byte(i) >= (i == 1 ? low : 0x80) &&
                             byte(i) <= (i == 1 ? high : 0xBF);
        if (!inRange) {
            return {std::nullopt, i};
        }
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    return {codePoint, length};
}

void appendUTF8(std::string& out, char32_t codePoint) {
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, codePoint);
    out.append(bytes, static_cast<std::size_t>(length));
}

enum class LoneSurrogates { Refused, Replaced };

std::optional<std::string> convertFromEngine(std::string_view engineText, LoneSurrogates rule) {
    std::string out;
    out.reserve(engineText.size());
    for (std::size_t at = 0; at < engineText.size();) {
        const Sequence sequence = nextSequence(engineText, at, Surrogates::Allowed);
        at += sequence.length;
        std::optional<char32_t> codePoint = sequence.codePoint;
        if (codePoint && U16_IS_LEAD(*codePoint) && at < engineText.size()) {
            const Sequence trail = nextSequence(engineText, at, Surrogates::Allowed);
            if (trail.codePoint && U16_IS_TRAIL(*trail.codePoint)) {
                codePoint = U16_GET_SUPPLEMENTARY(*codePoint, *trail.codePoint);
                at += trail.length;
            }
        }
        if (!codePoint || U_IS_SURROGATE(*codePoint)) {
            if (rule == LoneSurrogates::Refused) {
                return std::nullopt;
            }
            codePoint = kReplacementCharacter;
        }
        appendUTF8(out, *codePoint);
    }
    return out;
}

} // namespace

std::optional<std::string> utf8FromEngineText(std::string_view engineText) {
    return convertFromEngine(engineText, LoneSurrogates::Refused);
}

std::string shownUTF8FromEngineText(std::string_view engineText) {
    return *convertFromEngine(engineText, LoneSurrogates::Replaced);
}

std::string engineTextFromUTF8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 2);
    for (std::size_t at = 0; at < utf8.size();) {
        const Sequence sequence = nextSequence(utf8, at, Surrogates::IllFormed);
        at += sequence.length;
        const char32_t codePoint = sequence.codePoint.value_or(kReplacementCharacter);
        if (U_IS_SUPPLEMENTARY(codePoint)) {
            appendUTF8(out, U16_LEAD(codePoint));
            appendUTF8(out, U16_TRAIL(codePoint));
        } else {
            appendUTF8(out, codePoint);
        }
    }
    return out;
}
