/*
 * Tests the string helpers: trimming of the white-space-and-newline set, canonical equality and
 * the form used for hashing, UTF-8 validation, reading a text file from a URL, and normalising
 * very long text. The table tests use gtest value parameters. Each case names itself through
 * PrintTo and the name generator, so a failing row shows its name rather than raw bytes.
 * ReadingText writes files under a fresh TestContainer and reads them back through file URLs.
 * Reads that could block run through runInChild.
 */
#include "platform/foundation/NSString.h"

#include "platform/foundation/NSURL.h"
#include "tests/fixtures/ChildProcess.h"
#include "tests/support/TestContainer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

struct TrimCase {
    const char* name;
    std::string input;
    std::string expected;
    friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }
};

class Trimming : public ::testing::TestWithParam<TrimCase> {};

// The set includes ASCII 9 to 13, space, U+0085, U+00A0, U+2003, U+3000, U+2028 and U+2029. NUL,
// other controls, zero-width space and the byte order mark stay.
TEST_P(Trimming, RemovesExactlyTheWhiteSpaceAndNewlineSetAtBothEnds) {
    EXPECT_EQ(stringByTrimmingWhitespaceAndNewlines(GetParam().input), GetParam().expected);
}

// The generator's result becomes the test name suffix, so every case name must be a unique
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, Trimming,
    ::testing::Values(
        TrimCase{"Empty", "", ""}, TrimCase{"OnlyWhiteSpace", " \t\n\r\v\f", ""},
        TrimCase{"AsciiControlsNineToThirteen", "\t\n\v\f\rx\t\n\v\f\r", "x"},
        TrimCase{"NextLine", "\xC2\x85x\xC2\x85", "x"},
        TrimCase{"NoBreakSpace", "\xC2\xA0x\xC2\xA0", "x"},
        TrimCase{"EmSpaceAndIdeographicSpace", "\xE2\x80\x83x\xE3\x80\x80", "x"},
        TrimCase{"LineAndParagraphSeparators", "\xE2\x80\xA8x\xE2\x80\xA9", "x"},
        TrimCase{"InnerCharactersStay",
                 " a b\n\xC2\xA0"
                 "c ",
                 "a b\n\xC2\xA0"
                 "c"},
        // Not in the set: format characters and other controls.
        TrimCase{"ZeroWidthSpaceStays", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
        TrimCase{"ByteOrderMarkStays", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
        TrimCase{"InformationSeparatorStays", "\x1Fx\x1C", "\x1Fx\x1C"},
        TrimCase{"NulStays", std::string("\0x\0", 3), std::string("\0x\0", 3)},
        TrimCase{"MultiByteNeighboursKept", " \xC3\xA9t\xC3\xA9 ", "\xC3\xA9t\xC3\xA9"}),
    [](const auto& info) { return std::string(info.param.name); });

struct EqualityCase {
    const char* name;
    std::string a;
    std::string b;
    bool equal;
    friend void PrintTo(const EqualityCase& c, std::ostream* os) { *os << c.name; }
};

class CanonicalEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(CanonicalEquality, ComparesNormalizedForms) {
    const auto& c = GetParam();
    // Checked in both orders to catch an asymmetric comparison.
    EXPECT_EQ(isEqualToString(c.a, c.b), c.equal);
    EXPECT_EQ(isEqualToString(c.b, c.a), c.equal);
    // Equal texts must hash alike, so their canonical forms agree too.
    EXPECT_EQ(canonicalForm(c.a) == canonicalForm(c.b), c.equal);
}

// Equality is canonical equivalence only: compatibility forms such as the fi ligature, case and an
// extra mark all differ, and versions compare as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalEquality,
    ::testing::Values(EqualityCase{"IdenticalBytes", "1.4.0", "1.4.0", true},
                      EqualityCase{"BothEmpty", "", "", true},
                      EqualityCase{"PrecomposedAndDecomposed", "caf\xC3\xA9", "cafe\xCC\x81", true},
                      // Two combining marks of different classes in either order are the same text.
                      EqualityCase{"CombiningMarksReordered", "q\xCC\x87\xCC\xA3",
                                   "q\xCC\xA3\xCC\x87", true},
                      EqualityCase{"AngstromSignAndRingA", "\xE2\x84\xAB", "\xC3\x85", true},
                      EqualityCase{"CaseIsSignificant", "Caf\xC3\xA9", "caf\xC3\xA9", false},
                      EqualityCase{"CompatibilityFormsDiffer", "\xEF\xAC\x81", "fi", false},
                      EqualityCase{"TrailingMarkDiffers", "e", "e\xCC\x81", false},
                      EqualityCase{"VersionTextsAreNotNumbers", "1.4", "1.4.0", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Decomposed input is composed, and already composed input stays as it is.
TEST(CanonicalForm, IsNFC) {
    EXPECT_EQ(canonicalForm("cafe\xCC\x81"), "caf\xC3\xA9");
    EXPECT_EQ(canonicalForm("caf\xC3\xA9"), "caf\xC3\xA9");
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
    friend void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }
};

class Utf8Validation : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validation, AcceptsOnlyWellFormedUTF8) {
    EXPECT_EQ(isValidUTF8(GetParam().bytes), GetParam().valid);
}

// NUL is valid. A lone continuation byte, 0xFF, a cut sequence, an overlong form, a surrogate and
// anything above U+10FFFF are rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Validation,
    ::testing::Values(Utf8Case{"Empty", "", true}, Utf8Case{"Ascii", "1.4.0\n", true},
                      Utf8Case{"EmbeddedNul", std::string("a\0b", 3), true},
                      Utf8Case{"TwoThreeFourBytes", "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80", true},
                      Utf8Case{"LoneContinuationByte", "a\x80", false},
                      Utf8Case{"InvalidByte", "1.4.\xFF", false},
                      Utf8Case{"TruncatedSequence", "\xE2\x80", false},
                      Utf8Case{"OverlongEncoding", "\xC0\xAF", false},
                      Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", false},
                      Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", false}),
    [](const auto& info) { return std::string(info.param.name); });

class ReadingText : public ::testing::Test {
protected:
    NSURL url(const std::string& relative) const {
        return NSURL::fileURLWithPath(container.root() + "/" + relative);
    }
    TestContainer container;
};

TEST_F(ReadingText, ReadsTheWholeFile) {
    // CRLF, a two-byte letter and 10000 more bytes come back unchanged, line endings included.
    const std::string text = "1.4.0-\xC3\xA9\r\n" + std::string(10000, 'x');
    container.writeFile("stamp.txt", text);
    NSError error;
    EXPECT_EQ(stringWithContentsOfURL(url("stamp.txt"), &error), text);
}

TEST_F(ReadingText, FailsWithAnErrorOnUnreadableFiles) {
    container.writeFile("invalid.txt", "1.4.\xFF");
    container.writeFile("folder/inner.txt", "x");
    // A missing file, a folder and invalid UTF-8 each fail with a non-empty error domain and a
    // description that names the path.
    for (const char* relative : {"missing.txt", "folder", "invalid.txt"}) {
        SCOPED_TRACE(relative);
        NSError error;
        EXPECT_EQ(stringWithContentsOfURL(url(relative), &error), std::nullopt);
        EXPECT_FALSE(error.domain.empty());
        EXPECT_NE(error.localizedDescription.find(relative), std::string::npos);
        // The error is optional.
        EXPECT_EQ(stringWithContentsOfURL(url(relative)), std::nullopt);
    }
}

TEST_F(ReadingText, DropsALeadingByteOrderMarkOnly) {
    // Only one byte order mark at the very start is dropped. A second one, a trailing one or one
    // after a space is text, and a file holding only the mark reads as empty.
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBF"
         "1.4.0",
         "1.4.0"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "1.4.0",
         "\xEF\xBB\xBF"
         "1.4.0"}, // the second is text
        {"1.4.0\xEF\xBB\xBF", "1.4.0\xEF\xBB\xBF"},
        {" \xEF\xBB\xBF"
         "1.4.0",
         " \xEF\xBB\xBF"
         "1.4.0"},
        {"\xEF\xBB\xBF", ""},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        container.writeFile("stamp.txt", bytes);
        EXPECT_EQ(stringWithContentsOfURL(url("stamp.txt")), text);
    }
}

// A FIFO would block the open, a device such as /dev/zero never ends: only a regular file is
// read, and anything else fails at once.
TEST_F(ReadingText, OnlyARegularFileIsRead) {
    ASSERT_EQ(::mkfifo((container.root() + "/fifo").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", container.root() + "/zero");
    container.writeFile("target.txt", "1.4.0");
    std::filesystem::create_symlink(container.root() + "/target.txt", container.root() + "/link");

    // Maps each outcome to a number so it can cross into the child's result. 0 means it failed
    // with the name in the error, 1 that it failed otherwise, 2 that it read the target text, and
    // 3 that it read something else.
    const auto reads = [this](const std::string& name) {
        NSError error;
        const auto text = stringWithContentsOfURL(url(name), &error);
        if (text) {
            return *text == "1.4.0" ? 2 : 3;
        }
        return error.localizedDescription.find(name) != std::string::npos ? 0 : 1;
    };
    // Run in a child so a blocking open or an endless read cannot hang the test runner.
    EXPECT_EQ(runInChild([&] { return reads("fifo"); }), 0);
    EXPECT_EQ(runInChild([&] { return reads("zero"); }), 0);
    EXPECT_EQ(reads("link"), 2); // a link to a regular file is followed
}

// Long text is normalised in pieces; a piece never splits a letter from its combining mark.
TEST(LongText, CanonicalFormOfTextLongerThanOnePiece) {
    std::string decomposed;
    std::string precomposed;
    // 700000 repetitions give 2.1 million input bytes, so the text is longer than one piece.
    for (int i = 0; i < 700000; ++i) {
        decomposed += "e\xCC\x81"; // e, combining acute
        precomposed += "\xC3\xA9";
    }
    EXPECT_EQ(canonicalForm(decomposed), precomposed);
    EXPECT_TRUE(isEqualToString(decomposed, precomposed));
}

} // namespace
