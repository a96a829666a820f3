/*
 * Tests for NSURL. File URLs built from a path keep that path as given and percent-encode it in
 * the absolute string. Appending a component with slashes reaches the nested location. URLs parsed
 * from text keep their text and split into a lower-cased scheme and a path. Parameterised suites
 * read case tables, and each case's name labels its test.
 */
#include "platform/foundation/NSURL.h"

#include <gtest/gtest.h>

namespace {

struct FileCase {
    const char* name;
    std::string path;
    std::string absolute;
    // PrintTo makes gtest print a failing case by its name rather than by its bytes.
    friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

class FileURLs : public ::testing::TestWithParam<FileCase> {};

// path() returns the unencoded text, while absoluteString() carries the encoded form, so "My
// Files" becomes "My%20Files".
TEST_P(FileURLs, KeepThePathAndPercentEncodeTheText) {
    const NSURL url = NSURL::fileURLWithPath(GetParam().path);
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.scheme(), "file");
    EXPECT_EQ(url.path(), GetParam().path);
    EXPECT_EQ(url.absoluteString(), GetParam().absolute);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileURLs,
    ::testing::Values(
        FileCase{"Plain", "/home/u/Documents/ota", "file:///home/u/Documents/ota"},
        FileCase{"Space", "/home/u/My Files/a b", "file:///home/u/My%20Files/a%20b"},
        FileCase{"NonAscii", "/tmp/caf\xC3\xA9/\xE2\x80\x94", "file:///tmp/caf%C3%A9/%E2%80%94"},
        // Characters that would end the path or start an escape are encoded too.
        FileCase{"Delimiters", "/a?b#c%d", "file:///a%3Fb%23c%25d"},
        FileCase{"SubDelimitersStay", "/a-b_c.d~e!$&'()*+,;=:@", "file:///a-b_c.d~e!$&'()*+,;=:@"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NSURL, AppendingAComponentWithSlashesReachesTheNestedLocation) {
    const NSURL documents = NSURL::fileURLWithPath("/home/u/Documents");
    // The component holds slashes, yet the result must equal a URL built directly from the full
    // path.
    const NSURL bundle = documents.URLByAppendingPathComponent("ota/active/index.bundle");
    EXPECT_TRUE(bundle.isFileURL());
    EXPECT_EQ(bundle.path(), "/home/u/Documents/ota/active/index.bundle");
    EXPECT_EQ(bundle, NSURL::fileURLWithPath("/home/u/Documents/ota/active/index.bundle"));

    // A trailing slash on the base does not double up.
    EXPECT_EQ(
        NSURL::fileURLWithPath("/home/u/Documents/").URLByAppendingPathComponent("a b").path(),
        "/home/u/Documents/a b");
}

TEST(NSURL, AppendingToAWebURLKeepsItsText) {
    const NSURL url = NSURL::URLWithString("https://example.com/base");
    EXPECT_EQ(url.URLByAppendingPathComponent("a/b").absoluteString(),
              "https://example.com/base/a/b");
    EXPECT_EQ(url.URLByAppendingPathComponent("a/b").path(), "/base/a/b");
}

struct TextCase {
    const char* name;
    std::string text;
    std::string scheme;
    std::string path;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class URLTexts : public ::testing::TestWithParam<TextCase> {};

// Even text with no scheme is never a file URL, and absoluteString keeps the original case.
TEST_P(URLTexts, SplitIntoSchemeAndPath) {
    const NSURL url = NSURL::URLWithString(GetParam().text);
    EXPECT_FALSE(url.isFileURL());
    EXPECT_EQ(url.absoluteString(), GetParam().text); // kept as given
    EXPECT_EQ(url.scheme(), GetParam().scheme);
    EXPECT_EQ(url.path(), GetParam().path);
}

// Query and fragment never reach path(). With no "//", the path is everything after the colon. A
// colon after a slash starts no scheme.
INSTANTIATE_TEST_SUITE_P(
    Cases, URLTexts,
    ::testing::Values(
        TextCase{"AppLink", "myapp://profile/42?tab=posts#top", "myapp", "/42"},
        TextCase{"SchemeIsLowerCased", "MyApp://Host/Path", "myapp", "/Path"},
        TextCase{"HostOnly", "https://example.com", "https", ""},
        TextCase{"HostWithPort", "http://example.com:8081/index.bundle?platform=ios", "http",
                 "/index.bundle"},
        TextCase{"NoAuthority", "mailto:someone@example.com", "mailto", "someone@example.com"},
        TextCase{"SchemeWithDigitsAndSigns", "coap+tcp-1.x://h/p", "coap+tcp-1.x", "/p"},
        TextCase{"NoScheme", "relative/path?q", "", "relative/path"},
        TextCase{"ColonAfterASlashIsNoScheme", "some/path:with-colon", "", "some/path:with-colon"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
