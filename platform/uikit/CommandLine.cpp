#include "platform/uikit/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;

std::vector<CommandLineOption>& registeredOptions() {
    static auto* options = new std::vector<CommandLineOption>;
    return *options;
}

// Control characters as \xNN: a value never breaks the line of the message that names it, nor
// cuts it short (a NUL).
std::string escapeControls(std::string_view text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A value as a message shows it: escaped here, since CLI11 hands messages on as C strings.
std::string inQuotes(std::string_view text) {
    return "\"" + escapeControls(text) + "\"";
}

bool isAsciiLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(unsigned char c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// RFC 3986: unreserved and reserved characters; "%" only in a percent-encoding.
bool isURLCharacter(unsigned char c) {
    static constexpr std::string_view kMarks = "-._~:/?#[]@!$&'()*+,;=";
    return isAsciiLetter(c) || isAsciiDigit(c) || kMarks.find(static_cast<char>(c)) != kMarks.npos;
}

// RFC 3986's absolute URI: a scheme (a letter, then letters, digits, "+", "-" or "."), a colon,
// then only URL characters and percent-encodings. The operating system hands the application
// nothing else.
bool isAbsoluteURL(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == 0 || colon == text.npos || !isAsciiLetter(text.front())) {
        return false;
    }
    for (const unsigned char c : text.substr(0, colon)) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!isURLCharacter(c)) {
            return false;
        }
    }
    return true;
}

// The one check of every URL that the command line hands the application.
std::string checkURL(std::string_view text) {
    if (isAbsoluteURL(text)) {
        return {};
    }
    return inQuotes(text) +
           " is not an absolute URL (a scheme, then only the characters that RFC 3986 allows: no "
           "spaces, control characters or raw non-ASCII bytes)";
}

std::string checkActivity(std::string_view text) {
    const auto equals = text.find('=');
    if (text.substr(0, equals).empty()) {
        return inQuotes(text) + " names no activity type (TYPE[=URL])";
    }
    return equals == text.npos ? std::string() : checkURL(text.substr(equals + 1));
}

// A delayed value, SECONDS=VALUE: the delay, then what the value's own check says.
std::string checkDelayed(std::string_view text, std::string (*checkValue)(std::string_view),
                         std::string_view form) {
    const auto equals = text.find('=');
    if (equals == text.npos) {
        return inQuotes(text) + " is not " + std::string(form);
    }
    if (auto problem = checkSeconds(text.substr(0, equals)); !problem.empty()) {
        return problem;
    }
    return checkValue(text.substr(equals + 1));
}

CLI::Validator validator(std::function<std::string(std::string_view)> check) {
    return CLI::Validator([check = std::move(check)](std::string& value) { return check(value); },
                          "");
}

// Absolute and normalised, so that the container's paths hold no "." or ".." component (the
// bundle's file system refuses those) and no trailing slash.
CLI::Validator containerPath() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (value.empty()) {
                return "the folder name is empty";
            }
            std::error_code ec;
            fs::path path = fs::absolute(value, ec).lexically_normal();
            if (ec) {
                return "cannot make " + inQuotes(value) + " absolute: " + ec.message();
            }
            if (!path.has_filename() && path.has_relative_path()) {
                path = path.parent_path();
            }
            value = path.string();
            return {};
        },
        "");
}

std::function<void(UIApplication&, UIApplicationDelegate&)> openURL(std::string_view text) {
    return [url = NSURL::URLWithString(std::string(text))](UIApplication& app,
                                                           UIApplicationDelegate& delegate) {
        if (delegate.respondsTo(AppDelegateCallback::OpenURLOptions)) {
            delegate.applicationOpenURLOptions(app, url, NSDictionary{});
        }
    };
}

// TYPE[=URL]: an activity of that type, with the URL as its web page when there is one.
std::function<void(UIApplication&, UIApplicationDelegate&)>
continueActivity(std::string_view text) {
    const auto equals = text.find('=');
    std::string type(text.substr(0, equals));
    std::optional<NSURL> page;
    if (equals != text.npos) {
        page = NSURL::URLWithString(std::string(text.substr(equals + 1)));
    }
    return [type = std::move(type), page = std::move(page)](UIApplication& app,
                                                            UIApplicationDelegate& delegate) {
        if (delegate.respondsTo(AppDelegateCallback::ContinueUserActivity)) {
            const NSUserActivity activity(type, page);
            delegate.applicationContinueUserActivityRestorationHandler(
                app, activity, [](const std::optional<RestorableObjects>&) {});
        }
    };
}

using EventFactory =
    std::function<std::function<void(UIApplication&, UIApplicationDelegate&)>(std::string_view)>;

// An event option's value: its delay and what it delivers.
using EventReader = std::function<LaunchArguments::Event(std::string_view value)>;

EventReader atOnce(EventFactory make) {
    return [make = std::move(make)](std::string_view value) {
        return LaunchArguments::Event{dispatch::Duration::zero(), make(value)};
    };
}

EventReader afterDelay(EventFactory make) {
    return [make = std::move(make)](std::string_view value) {
        const auto equals = value.find('=');
        return LaunchArguments::Event{*parseSeconds(value.substr(0, equals)),
                                      make(value.substr(equals + 1)),
                                      LaunchArguments::Event::From::ContentMayListen};
    };
}

CLI::Option* addRepeatable(CLI::App& cli, const std::string& name, const std::string& valueName,
                           const std::string& help, CLI::Validator check) {
    return cli.add_option(name, help)
        ->type_name(valueName)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(std::move(check));
}

// The arguments as CLI11 takes them: last first, and "--name=" as "--name" with an empty value
// (CLI11 would take the next argument as the value instead).
std::vector<std::string> forCLI11(const std::vector<std::string>& arguments) {
    std::vector<std::string> reversed;
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
        if (argument->starts_with("--") && argument->find('=') == argument->size() - 1) {
            reversed.emplace_back();
            reversed.push_back(argument->substr(0, argument->size() - 1));
        } else {
            reversed.push_back(*argument);
        }
    }
    return reversed;
}

// Every message goes out as one line, whatever the arguments held.
CommandLineExit usageError(const std::string& program, std::string_view message) {
    return {2, program + ": " + escapeControls(message) + " (see --help)\n"};
}

} // namespace

void registerCommandLineOption(CommandLineOption option) {
    registeredOptions().push_back(std::move(option));
}

const std::vector<CommandLineOption>& registeredCommandLineOptions() {
    return registeredOptions();
}

std::optional<dispatch::Duration> parseSeconds(std::string_view text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Half the clock's range at most, so that now plus the delay cannot overflow.
    const double longest = std::chrono::duration<double>(dispatch::Duration::max()).count() / 2;
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds < 0 || seconds > longest) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<dispatch::Duration>(std::chrono::duration<double>(seconds));
}

std::string checkSeconds(std::string_view text) {
    if (parseSeconds(text)) {
        return {};
    }
    return inQuotes(text) + " is not a number of seconds (finite, not negative)";
}

std::variant<LaunchArguments, CommandLineExit>
parseCommandLine(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<CommandLineOption>& frameworkOptions) {
    CLI::App cli("The application. Its options stand in for what the operating system hands it.",
                 program);
    cli.set_help_flag();
    // Left-over arguments get a message of our own, which tells an unknown option from a stray
    // value.
    cli.allow_extras();

    auto* container =
        cli.add_option("--container",
                       "data container (default: $XDG_DATA_HOME/<bundle identifier>, else "
                       "~/.local/share/<bundle identifier>)")
            ->type_name("DIR")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->transform(containerPath());
    auto* runFor = cli.add_option("--run-for", "end normally after that much time")
                       ->type_name("SECONDS")
                       ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
                       ->check(validator(checkSeconds));

    const auto delayedURL = [](std::string_view text) {
        return checkDelayed(text, checkURL, "SECONDS=URL");
    };
    const auto delayedActivity = [](std::string_view text) {
        return checkDelayed(text, checkActivity, "SECONDS=TYPE[=URL]");
    };
    std::map<const CLI::Option*, EventReader> eventOptions;
    eventOptions[addRepeatable(cli, "--open-url", "URL",
                               "open a URL right after the launch (repeatable)",
                               validator(checkURL))] = atOnce(openURL);
    eventOptions[addRepeatable(cli, "--open-url-after", "SECONDS=URL",
                               "open a URL that long after the launch, when the bundle may "
                               "listen (repeatable)",
                               validator(delayedURL))] = afterDelay(openURL);
    eventOptions[addRepeatable(cli, "--user-activity", "TYPE[=URL]",
                               "continue a user activity right after the launch; a universal link "
                               "is NSUserActivityTypeBrowsingWeb=URL (repeatable)",
                               validator(checkActivity))] = atOnce(continueActivity);
    eventOptions[addRepeatable(cli, "--user-activity-after", "SECONDS=TYPE[=URL]",
                               "continue a user activity that long after the launch, when the "
                               "bundle may listen (repeatable)",
                               validator(delayedActivity))] = afterDelay(continueActivity);

    std::map<const CLI::Option*, const CommandLineOption*> frameworkOptionOf;
    for (const auto& option : frameworkOptions) {
        frameworkOptionOf[addRepeatable(cli, option.name, option.valueName, option.help,
                                        validator(option.check))] = &option;
    }
    cli.set_help_flag("--help", "show this help");

    try {
        cli.parse(forCLI11(arguments));
    } catch (const CLI::CallForHelp&) {
        return CommandLineExit{0, cli.help()};
    } catch (const CLI::ParseError& error) {
        return usageError(program, error.what());
    }
    if (const auto extras = cli.remaining(); !extras.empty()) {
        const std::string& first = extras.front();
        const char* what = first.starts_with('-') ? "unknown option " : "unexpected argument ";
        return usageError(program, what + first);
    }

    LaunchArguments launch;
    if (container->count() > 0) {
        launch.container = container->as<std::string>();
    }
    if (runFor->count() > 0) {
        launch.runFor = parseSeconds(runFor->as<std::string>());
    }
    // Each option keeps its own values; the parse order interleaves them as given.
    std::map<const CLI::Option*, std::size_t> used;
    const auto nextValue = [&used](const CLI::Option* option) -> const std::string& {
        return option->results().at(used[option]++);
    };
    for (const CLI::Option* option : cli.parse_order()) {
        if (const auto event = eventOptions.find(option); event != eventOptions.end()) {
            launch.events.push_back(event->second(nextValue(option)));
        } else if (const auto framework = frameworkOptionOf.find(option);
                   framework != frameworkOptionOf.end()) {
            framework->second->apply(nextValue(option));
        }
    }
    return launch;
}
