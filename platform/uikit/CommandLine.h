#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/uikit/UIApplication.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The application's command line. It stands in for what the operating system hands the
// application: its data container, and the URLs and user activities it opens after the launch.
// The system hands over only well-formed absolute URLs, so the command line refuses any other
// text where a URL goes.
//
// Options: --container DIR, --run-for SECONDS, --open-url URL, --open-url-after SECONDS=URL,
// --user-activity TYPE[=URL], --user-activity-after SECONDS=TYPE[=URL], --help, and the options
// that other frameworks register below. Each takes --name VALUE or --name=VALUE.

// A command-line option that a framework adds (for instance a developer aid of the runtime).
// It may be given any number of times.
struct CommandLineOption {
    std::string name;      // "--reload-after"
    std::string valueName; // "SECONDS"
    std::string help;
    // Why a value is bad, or "" when it is good (required). Runs while the command line is read.
    std::function<std::string(std::string_view value)> check;
    // Runs once per value, in command-line order, once the whole command line is good: before
    // the launch, on the main thread.
    std::function<void(std::string_view value)> apply;
};

// Registers an option; call at load time.
void registerCommandLineOption(CommandLineOption option);
// The options registered so far. Main thread only, after load time.
const std::vector<CommandLineOption>& registeredCommandLineOptions();

// Parses a number of seconds (finite, not negative); none when the text is not one. Any thread.
std::optional<dispatch::Duration> parseSeconds(std::string_view text);
// The check of every SECONDS value: why the text is not a number of seconds, or "". Any thread.
std::string checkSeconds(std::string_view text);

// What a good command line asks of the launch.
struct LaunchArguments {
    // Absolute and normalised (no "." or ".." components, no trailing slash).
    std::optional<std::string> container;
    std::optional<dispatch::Duration> runFor;
    // Events the operating system hands over after the launch, in command-line order, each
    // after its delay.
    struct Event {
        // Where the delay counts from: the launch, or the moment the bundle may listen.
        enum class From { Launch, ContentMayListen };
        dispatch::Duration delay;
        std::function<void(UIApplication&, UIApplicationDelegate&)> deliver;
        From from = From::Launch;
    };
    std::vector<Event> events;
};

// A command line that ends the process at once: status 0 with the help text for standard
// output, or 2 with a usage error (one line, control characters escaped) for standard error.
struct CommandLineExit {
    int status = 0;
    std::string text;
};

// Reads the arguments after the program name. On a good command line, applies the values of
// the framework options and answers the launch arguments. Main thread only.
std::variant<LaunchArguments, CommandLineExit>
parseCommandLine(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<CommandLineOption>& frameworkOptions);
