/*
 * Tests decodeCodeSignEntitlements and AppContext. The decoding tests run tables of JSON text
 * through the decoder, with a fresh TestContainer for each case so the captured log holds only
 * that case's lines. Good input must give the expected group list and log nothing; bad input must
 * give no groups and exactly one log line. The AppContext tests register a scripted
 * ModuleListProvider class and build a context with a lookup that records each group it is asked
 * about. They then check which containers are kept and how many providers are made.
 */
#include "platform/modulehost/Entitlements.h"

#include "platform/modulehost/AppContext.h"
#include "tests/platform/modulehost/ScriptedProvider.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

namespace {

using namespace std::string_literals;
using Groups = std::optional<std::vector<std::string>>;

// An array nested depth levels deep.
std::string nestedArrays(std::size_t depth) {
    // For example, nestedArrays(3) gives "[[[]]]". The tables use 100,000 levels, so deep nesting
    // is tried both under an unrelated key and as the value of appGroups.
    return std::string(depth, '[') + std::string(depth, ']');
}

// A missing or null appGroups entry must give nullopt while an empty array gives an empty vector,
// so "no entry" and "no groups" stay distinct. Other keys, such as keychainGroups or a deeply
// nested array, are ignored. An escaped code point in a group must come back as its UTF-8 bytes.
TEST(DecodeCodeSignEntitlements, ReadsTheApplicationGroupsWithoutLogging) {
    const struct {
        std::string json;
        Groups groups;
    } cases[] = {
        {"{}", std::nullopt},
        {R"({"appGroups": ["group.dev.example", "group.dev.other"]})",
         std::vector<std::string>{"group.dev.example", "group.dev.other"}},
        {R"({"appGroups": []})", std::vector<std::string>{}},
        {R"({"appGroups": null})", std::nullopt},
        {R"({"keychainGroups": ["x"], "appGroups": ["g\u00e9"]})",
         std::vector<std::string>{"g\xC3\xA9"}},
        {R"({"appGroups": ["group.a"], "nested": )" + nestedArrays(100'000) + "}",
         std::vector<std::string>{"group.a"}},
    };
    for (const auto& c : cases) {
        // Built inside the loop so each case starts with an empty log.
        TestContainer container;
        EXPECT_EQ(modulehost::decodeCodeSignEntitlements(c.json).appGroups, c.groups)
            << c.json.substr(0, 80);
        EXPECT_THAT(container.log().lines(), IsEmpty()) << c.json.substr(0, 80);
    }
}

TEST(DecodeCodeSignEntitlements, LogsWhatItCannotDecodeAndGivesNoGroups) {
    const std::string decodeError = "Unable to decode entitlement JSON data: ";
    const struct {
        std::string json;
        std::string line; // the whole line, or its start when followed by the error
        // True when the logged line must equal line exactly, as for the encoding errors, which
        // carry no decoder description.
        bool whole;
    } cases[] = {
        {"", decodeError, false},
        {"not json", decodeError, false},
        {R"({"appGroups": ["a")", decodeError, false},
        {"[]", decodeError, false},
        {R"("appGroups")", decodeError, false},
        {R"({"appGroups": "group.dev.example"})", decodeError, false},
        {R"({"appGroups": {"group": true}})", decodeError, false},
        {R"({"appGroups": ["group.dev.example", 7]})", decodeError, false},
        {R"({"appGroups": )" + nestedArrays(100'000) + "}", decodeError, false},
        {"{\"appGroups\": [\"group.a\"]}\0junk"s, decodeError, false},
        {"{\"appGroups\": [\"group.a\"]}\0"s, decodeError, false},
        {"\xFF{}", "Invalid string encoding", true},
        {"{\"appGroups\": [\"group.\xC3\"]}", "Invalid string encoding", true},
    };
    for (const auto& c : cases) {
        TestContainer container;
        EXPECT_EQ(modulehost::decodeCodeSignEntitlements(c.json).appGroups, std::nullopt)
            << c.json.substr(0, 80);
        const auto lines = container.log().lines();
        // ASSERT rather than EXPECT, so lines[0] is never read from an empty log.
        ASSERT_THAT(lines, SizeIs(1)) << c.json.substr(0, 80);
        if (c.whole) {
            EXPECT_EQ(lines[0], c.line);
        } else {
            EXPECT_THAT(lines[0], StartsWith(c.line));
            EXPECT_GT(lines[0].size(), c.line.size()) << "the error's description is missing";
        }
    }
}

class AppContextTest : public ::testing::Test {
protected:
    // Records every group it is asked about, in call order. It answers nullopt only for
    // "group.without.container" and a URL under /containers/ for any other group.
    modulehost::AppContext::AppGroupContainerLookup recordingLookup() {
        return [this](const std::string& group) -> std::optional<NSURL> {
            lookups.push_back(group);
            if (group == "group.without.container") {
                return std::nullopt;
            }
            return NSURL::fileURLWithPath("/containers/" + group);
        };
    }

    TestContainer container;
    std::vector<std::string> lookups;
};

TEST_F(AppContextTest, KeepsTheContainerOfEachApplicationGroup) {
    const auto provider = RegisteredClass::provider(
        "ModuleListProvider", {.entitlements = {std::vector<std::string>{
                                   "group.a", "group.without.container", "group.b"}}});

    const modulehost::AppContext context(recordingLookup());

    // Every listed group must be looked up once, in list order, including the one that has no
    // container.
    EXPECT_THAT(lookups, ElementsAre("group.a", "group.without.container", "group.b"));
    // The group without a container is left out of the containers and leaves no gap, while
    // entitlements() still reports all 3 groups.
    EXPECT_THAT(context.appGroupContainers(),
                ElementsAre(NSURL::fileURLWithPath("/containers/group.a"),
                            NSURL::fileURLWithPath("/containers/group.b")));
    EXPECT_EQ(context.entitlements().appGroups->size(), 3u);
}

TEST_F(AppContextTest, WithoutGroupsLooksUpNothing) {
    // An entitlements value of nullopt means the provider lists no application groups at all.
    const auto provider =
        RegisteredClass::provider("ModuleListProvider", {.entitlements = {std::nullopt}});

    const modulehost::AppContext context(recordingLookup());

    EXPECT_THAT(lookups, IsEmpty());
    EXPECT_THAT(context.appGroupContainers(), IsEmpty());
    EXPECT_THAT(container.log().lines(), IsEmpty());
}

// Two contexts must each ask the factory for their own provider, so made reaches 2 and nothing is
// reused between them.
TEST_F(AppContextTest, ReadsAFreshProviderEachTime) {
    int made = 0;
    const RegisteredClass provider("ModuleListProvider", modulehost::ModuleProvider::classObject(),
                                   [&made] {
                                       ++made;
                                       return std::make_shared<ScriptedProvider>(ProviderScript{});
                                   });

    const modulehost::AppContext first;
    const modulehost::AppContext second;

    EXPECT_EQ(made, 2);
}

} // namespace
