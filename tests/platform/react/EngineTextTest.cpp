#include "platform/react/EngineText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ::testing::Optional;

// U+1F600 in UTF-8, and in the engine's form: the pair D83D DE00, three bytes each.
constexpr const char* kEmoji = "\xF0\x9F\x98\x80";
constexpr const char* kEmojiPair = "\xED\xA0\xBD\xED\xB8\x80";
constexpr const char* kLoneHigh = "\xED\xA0\xBD"; // D83D
constexpr const char* kLowHalf = "\xED\xB8\x80";  // DE00
constexpr const char* kReplacement = "\xEF\xBF\xBD";

std::string s(const char* text) {
    return text;
}

TEST(EngineTextTest, EngineTextBecomesUTF8) {
    const struct {
        const char* name;
        std::string engine;
        std::optional<std::string> kept; // none: refused
        std::string shown;
    } cases[] = {
        {"ASCII and NUL", std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
        {"BMP", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"pair", "A" + s(kEmojiPair) + "B", "A" + s(kEmoji) + "B", "A" + s(kEmoji) + "B"},
        {"two pairs in a row", s(kEmojiPair) + kEmojiPair, s(kEmoji) + kEmoji, s(kEmoji) + kEmoji},
        {"lone high", "A" + s(kLoneHigh) + "B", std::nullopt, "A" + s(kReplacement) + "B"},
        {"lone high at the end", s(kLoneHigh), std::nullopt, kReplacement},
        {"lone low", "A" + s(kLowHalf), std::nullopt, "A" + s(kReplacement)},
        {"pair in the wrong order", s(kLowHalf) + kLoneHigh, std::nullopt,
         s(kReplacement) + kReplacement},
        {"high, high, low", s(kLoneHigh) + kEmojiPair, std::nullopt, s(kReplacement) + kEmoji},
        {"4-byte sequence", s(kEmoji), s(kEmoji), s(kEmoji)},
        {"stray trail byte", "a\x80z", std::nullopt, "a" + s(kReplacement) + "z"},
        {"cut sequence", "a\xE2\x82", std::nullopt, "a" + s(kReplacement)},
        {"overlong", "\xC0\xAF", std::nullopt, s(kReplacement) + kReplacement},
        {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt,
         s(kReplacement) + kReplacement + kReplacement + kReplacement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8FromEngineText(c.engine), c.kept);
        EXPECT_EQ(shownUTF8FromEngineText(c.engine), c.shown);
    }
}

TEST(EngineTextTest, UTF8BecomesEngineText) {
    const struct {
        const char* name;
        std::string utf8;
        std::string engine;
    } cases[] = {
        {"ASCII and NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"BMP", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"4-byte sequence", "A" + s(kEmoji) + "B", "A" + s(kEmojiPair) + "B"},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\xED\xAF\xBF\xED\xBF\xBF"},
        {"encoded surrogate", s(kLoneHigh), s(kReplacement) + kReplacement + kReplacement},
        {"stray trail byte", "a\x80z", "a" + s(kReplacement) + "z"},
        {"cut sequence", "a\xF0\x9F\x98", "a" + s(kReplacement)},
        {"invalid byte", "\xFF", kReplacement},
        {"overlong", "\xC0\xAF", s(kReplacement) + kReplacement},
        {"above U+10FFFF", "\xF4\x90\x80\x80",
         s(kReplacement) + kReplacement + kReplacement + kReplacement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engineTextFromUTF8(c.utf8), c.engine);
        // And back, unchanged wherever the input was UTF-8.
        EXPECT_THAT(utf8FromEngineText(engineTextFromUTF8(c.utf8)),
                    Optional(shownUTF8FromEngineText(c.engine)));
    }
}

} // namespace
