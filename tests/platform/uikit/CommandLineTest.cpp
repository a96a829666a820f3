// The application's command line, read directly: what it refuses (status 2 and a message that
// names the option), what it answers with help (status 0), and what a good one hands the launch.
#include "platform/uikit/CommandLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr int kLaunches = -1;

// The application delegate as far as the command line's events reach it.
class RecordingDelegate : public UIApplicationDelegate {
public:
    std::vector<std::string> calls;

    bool respondsTo(AppDelegateCallback callback) const override {
        return callback == AppDelegateCallback::OpenURLOptions ||
               callback == AppDelegateCallback::ContinueUserActivity;
    }
    bool applicationOpenURLOptions(UIApplication&, const NSURL& url, const NSDictionary&) override {
        calls.push_back("open " + url.absoluteString());
        return true;
    }
    bool applicationContinueUserActivityRestorationHandler(UIApplication&,
                                                           const NSUserActivity& activity,
                                                           RestorationHandler) override {
        calls.push_back(
            "activity " + activity.activityType() + " " +
            (activity.webpageURL() ? activity.webpageURL()->absoluteString() : "(no page)"));
        return true;
    }
};

class CommandLineTest : public ::testing::Test {
protected:
    // A framework's option, as the runtime registers --reload-after.
    std::vector<std::string> applied;
    const std::vector<CommandLineOption> frameworkOptions{
        {"--framework-delay", "SECONDS", "a framework's own option", checkSeconds,
         [this](std::string_view value) { applied.emplace_back(value); }}};

    std::variant<LaunchArguments, CommandLineExit> parse(std::vector<std::string> arguments) {
        return parseCommandLine("App", arguments, frameworkOptions);
    }

    // The exit status (kLaunches when the application would launch) and what it prints.
    CommandLineExit outcome(std::vector<std::string> arguments) {
        auto parsed = parse(std::move(arguments));
        if (const auto* exit = std::get_if<CommandLineExit>(&parsed)) {
            return *exit;
        }
        return {kLaunches, ""};
    }

    LaunchArguments launch(std::vector<std::string> arguments) {
        auto parsed = parse(arguments);
        if (const auto* exit = std::get_if<CommandLineExit>(&parsed)) {
            ADD_FAILURE() << "refused: " << exit->text;
            return {};
        }
        return std::move(std::get<LaunchArguments>(parsed));
    }
};

TEST_F(CommandLineTest, ExitStatusAndMessageOfEachInput) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message; // the whole of standard error; empty for a launch
    };
    const Case cases[] = {
        {{}, kLaunches, ""},
        {{"--run-for", "2", "--container", "/tmp/c"}, kLaunches, ""},
        {{"--run-for=2", "--container=/tmp/c", "--framework-delay=0.5"}, kLaunches, ""},
        {{"--run-for", "0"}, kLaunches, ""},
        {{"--bogus"}, 2, "App: unknown option --bogus (see --help)\n"},
        {{"--bogus", "1"}, 2, "App: unknown option --bogus (see --help)\n"},
        {{"--bogus=1"}, 2, "App: unknown option --bogus=1 (see --help)\n"},
        {{"-x"}, 2, "App: unknown option -x (see --help)\n"},
        {{"stray"}, 2, "App: unexpected argument stray (see --help)\n"},
        {{"--run-for", "1", "stray"}, 2, "App: unexpected argument stray (see --help)\n"},
        {{"--run-for"}, 2, "App: --run-for: 1 required SECONDS missing (see --help)\n"},
        {{"--open-url"}, 2, "App: --open-url: 1 required URL missing (see --help)\n"},
        {{"--framework-delay"},
         2,
         "App: --framework-delay: 1 required SECONDS missing (see --help)\n"},
        {{"--run-for", "soon"},
         2,
         "App: --run-for: \"soon\" is not a number of seconds (finite, not negative) (see "
         "--help)\n"},
        {{"--run-for=-1"},
         2,
         "App: --run-for: \"-1\" is not a number of seconds (finite, not negative) (see "
         "--help)\n"},
        {{"--run-for", "inf"},
         2,
         "App: --run-for: \"inf\" is not a number of seconds (finite, not negative) (see "
         "--help)\n"},
        {{"--run-for", "1e300"},
         2,
         "App: --run-for: \"1e300\" is not a number of seconds (finite, not negative) (see "
         "--help)\n"},
        {{"--framework-delay", "x"},
         2,
         "App: --framework-delay: \"x\" is not a number of seconds (finite, not negative) (see "
         "--help)\n"},
        {{"--open-url-after", "myapp://x"},
         2,
         "App: --open-url-after: \"myapp://x\" is not SECONDS=URL (see --help)\n"},
        {{"--open-url-after", "soon=myapp://x"},
         2,
         "App: --open-url-after: \"soon\" is not a number of seconds (finite, not negative) (see "
         "--help)\n"},
        {{"--user-activity-after", "T"},
         2,
         "App: --user-activity-after: \"T\" is not SECONDS=TYPE[=URL] (see --help)\n"},
        {{"--user-activity", "=https://example.com/"},
         2,
         "App: --user-activity: \"=https://example.com/\" names no activity type (TYPE[=URL]) "
         "(see --help)\n"},
        {{"--user-activity-after", "1="},
         2,
         "App: --user-activity-after: \"\" names no activity type (TYPE[=URL]) (see --help)\n"},
        {{"--container", ""}, 2, "App: --container: the folder name is empty (see --help)\n"},
        {{"--container="}, 2, "App: --container: the folder name is empty (see --help)\n"},
        // A raw control character never reaches standard error: it could forge a log line.
        {{"--bogus\n[OTA] forged"},
         2,
         "App: unknown option --bogus\\x0A[OTA] forged (see --help)\n"},
        // Nor does one that drives a terminal, nor a byte that is not UTF-8.
        {{"--run-for", "\x1B[2J\xC2\x9B\xFF"},
         2,
         "App: --run-for: \"\\x1B[2J\\u009B\\xFF\" is not a number of seconds (finite, not "
         "negative) (see --help)\n"},
        {{"stray\xC2\x85\x07"}, 2, "App: unexpected argument stray\\u0085\\x07 (see --help)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto result = outcome(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.text, c.message);
    }
    EXPECT_THAT(applied, ElementsAre("0.5"));

    const auto misnamed = parseCommandLine("A\npp\x1B", {"--bogus"}, frameworkOptions);
    EXPECT_EQ(std::get<CommandLineExit>(misnamed).text,
              "A\\x0App\\x1B: unknown option --bogus (see --help)\n");
}

// The system hands the application only well-formed absolute URLs, as RFC 3986's grammar has
// them; each option that takes one judges the same texts alike.
TEST_F(CommandLineTest, EveryURLOptionTakesExactlyTheAbsoluteURLsOfRFC3986) {
    struct Form {
        std::string option;
        std::string prefix; // what comes before the URL in the option's value
    };
    const Form forms[] = {
        {"--open-url", ""},
        {"--open-url-after", "1="},
        {"--user-activity", "NSUserActivityTypeBrowsingWeb="},
        {"--user-activity-after", "1=NSUserActivityTypeBrowsingWeb="},
    };
    enum class Verdict { Taken, NoScheme, RefusedByGrammar };
    using enum Verdict;
    struct Case {
        std::string url;
        Verdict verdict;
        std::string shown = {}; // as a refusal shows it, when not the URL itself
    };
    const Case cases[] = {
        {"myapp://item/7", Taken},
        {"myapp:", Taken},
        {"mailto:a@b", Taken},
        {"urn:isbn:0451450523", Taken},
        {"file:///x", Taken},
        {"com.example.app+x-1.2:/path;p=1", Taken},
        {"https://example.com/a/b?q=1/2?3&r=two#frag/?", Taken},
        {"https://example.com/caf%C3%A9", Taken},
        {"https://user:pass@example.com:8080/", Taken},
        {"https://example.com:/", Taken}, // the port may be empty
        {"https://[::1]:8080/", Taken},
        {"http://[1080::8:800:200C:417A]/", Taken},
        {"http://[::ffff:192.0.2.1]/", Taken},
        {"http://[v7.fe80::1+eth0]/", Taken}, // an IPvFuture literal
        {"", NoScheme},
        {"hello", NoScheme},
        {"/item/7", NoScheme},
        {"//example.com/x", NoScheme},
        {"://item", RefusedByGrammar},
        {"1app://item", RefusedByGrammar},
        {"my_app://item", RefusedByGrammar},
        // Broken IP literals.
        {"http://[::1", RefusedByGrammar},
        {"http://[zz]/", RefusedByGrammar},
        {"http://[1::2::3]/", RefusedByGrammar},
        {"http://[1:2:3:4:5:6:7:8:9]/", RefusedByGrammar},
        {"http://[::1.2.3.256]/", RefusedByGrammar},
        {"http://[::1%25eth0]/", RefusedByGrammar},
        // "[" and "]" only around the host, "@" once in the authority, digits in the port, one
        // "#".
        {"http://a]b/", RefusedByGrammar},
        {"http://a/[x]", RefusedByGrammar},
        {"http://a/?q=[x]", RefusedByGrammar},
        {"http://a@b@c/", RefusedByGrammar},
        {"http://a:b/", RefusedByGrammar},
        {"http://a:80x/", RefusedByGrammar},
        {"http://a#b#c", RefusedByGrammar},
        // Only the characters of the grammar, and "%" only in a percent-encoding; what is not
        // printable UTF-8 comes out escaped.
        {"myapp://item 7", RefusedByGrammar},
        {"myapp://item/7\n[OTA] App stable", RefusedByGrammar,
         "myapp://item/7\\x0A[OTA] App stable"},
        {"myapp://item/7\r", RefusedByGrammar, "myapp://item/7\\x0D"},
        {std::string("myapp://item/\0", 14), RefusedByGrammar, "myapp://item/\\x00"},
        {"myapp://item/\x7F", RefusedByGrammar, "myapp://item/\\x7F"},
        {"myapp://\x1B[2J", RefusedByGrammar, "myapp://\\x1B[2J"},
        {"myapp://\xC2\x9B", RefusedByGrammar, "myapp://\\u009B"},
        {"myapp://\xFF", RefusedByGrammar, "myapp://\\xFF"},
        {"https://example.com/caf\xC3\xA9", RefusedByGrammar},
        {"https://example.com/{id}", RefusedByGrammar},
        {"https://example.com/a\"b", RefusedByGrammar},
        {"https://example.com/100%", RefusedByGrammar},
        {"https://example.com/%zz", RefusedByGrammar},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.option);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.url));
            const auto result = outcome({form.option, form.prefix + c.url});
            const std::string quoted = "\"" + (c.shown.empty() ? c.url : c.shown) + "\"";
            switch (c.verdict) {
            case Taken:
                EXPECT_EQ(result.status, kLaunches) << result.text;
                break;
            case NoScheme:
                EXPECT_EQ(result.text, "App: " + form.option + ": " + quoted +
                                           " is not an absolute URL: it names no scheme (see "
                                           "--help)\n");
                break;
            case RefusedByGrammar:
                EXPECT_EQ(result.text, "App: " + form.option + ": " + quoted +
                                           " is not an absolute URL: RFC 3986's grammar refuses "
                                           "it (spaces, control characters and non-ASCII bytes "
                                           "must be percent-encoded) (see --help)\n");
                break;
            }
        }
    }
}

TEST_F(CommandLineTest, HelpListsEveryOptionAndExitsZero) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"--run-for", "1", "--help"}, {"--help", "--bogus"}}) {
        const auto result = outcome(arguments);
        EXPECT_EQ(result.status, 0);
        for (const char* option :
             {"--container DIR", "--run-for SECONDS", "--open-url URL",
              "--open-url-after SECONDS=URL", "--user-activity TYPE[=URL]",
              "--user-activity-after SECONDS=TYPE[=URL]", "--framework-delay SECONDS",
              "a framework's own option", "--help"}) {
            EXPECT_THAT(result.text, HasSubstr(option));
        }
    }
    EXPECT_THAT(applied, IsEmpty());
}

// The bundle's file system refuses paths with "." or ".." components, so the container is
// handed on in its normal form.
TEST_F(CommandLineTest, ContainerIsAbsoluteAndNormalised) {
    const std::string cwd = std::filesystem::current_path().string();
    const auto inCwd = [&cwd](const std::string& rest) {
        return (cwd == "/" ? "" : cwd) + "/" + rest;
    };
    struct Case {
        std::vector<std::string> arguments;
        std::string container;
    };
    const Case cases[] = {
        {{"--container", "sub/../c"}, inCwd("c")},
        {{"--container", "c"}, inCwd("c")},
        {{"--container", "./c/"}, inCwd("c")},
        {{"--container=/a/./b/../c/"}, "/a/c"},
        {{"--container", "/a//b"}, "/a/b"},
        {{"--container", "/"}, "/"},
        {{"--container", "/first", "--container", "/a/../last"}, "/last"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(launch(c.arguments).container, c.container);
    }
    EXPECT_EQ(launch({}).container, std::nullopt);
}

TEST_F(CommandLineTest, RunForTakesTheLastValue) {
    EXPECT_EQ(launch({}).runFor, std::nullopt);
    EXPECT_EQ(launch({"--run-for", "12"}).runFor, 12s);
    EXPECT_EQ(launch({"--run-for", "12", "--run-for=0.25"}).runFor, 250ms);
}

// Events keep the order of the command line across options; each URL and activity reaches the
// delegate as given.
TEST_F(CommandLineTest, EventsReachTheDelegateInCommandLineOrderAfterTheirDelays) {
    const auto arguments = launch({
        "--open-url",
        "myapp://first",
        "--user-activity-after",
        "1.5=NSUserActivityTypeBrowsingWeb=https://example.com/item/7?q=a=b",
        "--open-url-after=0.25=myapp://x?y=z",
        "--user-activity",
        "com.example.app.edit=https://example.com/doc",
        "--user-activity=NSUserActivityTypeBrowsingWeb",
        "--open-url",
        "myapp://last",
    });
    using From = LaunchArguments::Event::From;
    std::vector<dispatch::Duration> delays;
    std::vector<From> starts;
    RecordingDelegate delegate;
    for (const auto& event : arguments.events) {
        delays.push_back(event.delay);
        starts.push_back(event.from);
        event.deliver(*UIApplication::sharedApplication(), delegate);
    }
    EXPECT_THAT(delays, ElementsAre(0s, 1500ms, 250ms, 0s, 0s, 0s));
    // The delayed ones wait for a bundle that may listen; the others come right at the launch.
    EXPECT_THAT(starts, ElementsAre(From::Launch, From::ContentMayListen, From::ContentMayListen,
                                    From::Launch, From::Launch, From::Launch));
    EXPECT_THAT(delegate.calls, ElementsAre("open myapp://first",
                                            "activity NSUserActivityTypeBrowsingWeb "
                                            "https://example.com/item/7?q=a=b",
                                            "open myapp://x?y=z",
                                            "activity com.example.app.edit https://example.com/doc",
                                            "activity NSUserActivityTypeBrowsingWeb (no page)",
                                            "open myapp://last"));
}

// A framework's option acts (schedules its work) only once the whole command line is good.
TEST_F(CommandLineTest, FrameworkOptionAppliesInOrderOnlyOnAGoodCommandLine) {
    EXPECT_EQ(outcome({"--framework-delay", "1", "--open-url", "not a url"}).status, 2);
    EXPECT_EQ(outcome({"--framework-delay", "1", "--bogus"}).status, 2);
    EXPECT_EQ(outcome({"--framework-delay", "1", "--framework-delay", "-1"}).status, 2);
    EXPECT_THAT(applied, IsEmpty());

    launch({"--framework-delay", "2", "--run-for", "5", "--framework-delay=0.5"});
    EXPECT_THAT(applied, ElementsAre("2", "0.5"));
}

} // namespace
