/*
 * Turns the arguments after the program name into LaunchArguments, or into an exit status with
 * text, using CLI11. Each option's value passes a check that returns "" when good or a message
 * when bad; a bad value surfaces as a CLI11 ParseError, so nothing is applied or built until the
 * whole command line is accepted. After parsing, the option occurrences are walked in command-line
 * order: event options become Events through their EventReader, and framework options get their
 * apply calls. The file also holds the process-wide registry of framework options and the seconds
 * parser that other checks share.
 */
#include "platform/uikit/CommandLine.h"

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"

#include <CLI/CLI.hpp>
#include <uriparser/Uri.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <map>

namespace {

// Built on the first call and never destroyed, so registrations from static initialisers in other
// files find it whatever their order of initialisation, and it stays alive through exit.
std::vector<CommandLineOption>& registeredOptions() {
    static auto* options = new std::vector<CommandLineOption>;
    return *options;
}

// A value as a message shows it, escaped here already, since CLI11 hands messages on as C
// strings (a NUL would cut them short).
std::string inQuotes(std::string_view text) {
    return "\"" + escapedForDisplay(text) + "\"";
}

// RFC 3986's absolute URI: uriparser reads the whole grammar (IP literals, port digits, where
// "[", "]", "@" and "#" may stand; no spaces, control characters or raw non-ASCII bytes), and a
// scheme must lead. The operating system hands the application nothing else.
std::string checkURL(std::string_view text) {
    // Empty text is refused before parsing, with the same message as a reference that names no
    // scheme.
    if (text.empty()) {
        return inQuotes(text) + " is not an absolute URL: it names no scheme";
    }
    UriUriA uri;
    // The range form takes an explicit end, so the view need not be NUL-terminated; any parse
    // error refuses the whole text.
    if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), nullptr) !=
        URI_SUCCESS) {
        return inQuotes(text) +
               " is not an absolute URL: RFC 3986's grammar refuses it (spaces, control "
               "characters and non-ASCII bytes must be percent-encoded)";
    }
    // Read before the members are freed. A relative reference such as "/path" parses but leaves
    // the scheme empty.
    const bool hasScheme = uri.scheme.first != nullptr;
    uriFreeUriMembersA(&uri);
    if (!hasScheme) {
        return inQuotes(text) + " is not an absolute URL: it names no scheme";
    }
    return {};
}

std::string checkActivity(std::string_view text) {
    const auto equals = text.find('=');
    // The part before the first "=" (the whole text when there is none) must be non-empty, which
    // refuses both "" and "=x". "TYPE" passes on its own, while "TYPE=" goes on to checkURL("")
    // and fails there.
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
    // With checkURL, "1.5=app:home" passes, while "x=app:home" fails on "x" before the URL is
    // looked at.
    if (auto problem = checkSeconds(text.substr(0, equals)); !problem.empty()) {
        return problem;
    }
    return checkValue(text.substr(equals + 1));
}

CLI::Validator validator(std::function<std::string(std::string_view)> check) {
    // CLI11 takes an empty returned string as success and any other as the error message; the
    // empty description adds nothing to the option's help line.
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
            std::string path = absoluteNormalizedPath(value, ec);
            if (ec) {
                return "cannot make " + inQuotes(value) + " absolute: " + ec.message();
            }
            // As a transform, this replaces the value itself on success, so the option later
            // yields the absolute path and not the text that was given.
            value = std::move(path);
            return {};
        },
        "");
}

std::function<void(UIApplication&, UIApplicationDelegate&)> openURL(std::string_view text) {
    // The URL is built once, when the event is read, and that same object is delivered later.
    return [url = NSURL::URLWithString(std::string(text))](UIApplication& app,
                                                           UIApplicationDelegate& delegate) {
        // A delegate that does not implement the callback gets nothing, and the event is dropped
        // without a message.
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
        // Zero delay and the default From::Launch, so the event is delivered as soon as the main
        // queue runs after the launch.
        return LaunchArguments::Event{dispatch::Duration::zero(), make(value)};
    };
}

EventReader afterDelay(EventFactory make) {
    return [make = std::move(make)](std::string_view value) {
        const auto equals = value.find('=');
        // The option's validator has already accepted this text, so it holds an "=" and a valid
        // SECONDS part. For "2.5=app:home" the delay is 2.5 s and make sees "app:home".
        return LaunchArguments::Event{*parseSeconds(value.substr(0, equals)),
                                      make(value.substr(equals + 1)),
                                      LaunchArguments::Event::From::ContentMayListen};
    };
}

CLI::Option* addRepeatable(CLI::App& cli, const std::string& name, const std::string& valueName,
                           const std::string& help, CLI::Validator check) {
    // TakeAll keeps one result per occurrence, which parseCommandLine indexes in step with
    // parse_order.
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
        // Only a single trailing "=" counts. "--open-url=" becomes "" followed by "--open-url", so
        // CLI11 pops the name first and then the empty value. "--a=b=" passes unchanged, because
        // its first "=" is not its last character.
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
    return {2, program + ": " + escapedForDisplay(message) + " (see --help)\n"};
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
    // from_chars takes no leading "+" or whitespace and does read "inf" and "nan", which the
    // finiteness test then refuses. "3s" fails because the end check demands that the whole text
    // be used, and "" fails to parse at all.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Half the clock's range at most, so that now plus the delay cannot overflow.
    const double longest = std::chrono::duration<double>(dispatch::Duration::max()).count() / 2;
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds < 0 || seconds > longest) {
        return std::nullopt;
    }
    // "1.5" becomes 1.5 s, cast to the clock's own duration. "-0" passes, since -0.0 is not below
    // zero.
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
    // The program's name as every message shows it.
    const std::string name = escapedForDisplay(program);
    CLI::App cli("The application. Its options stand in for what the operating system hands it.",
                 name);
    // Removes CLI11's default help flag; only "--help" is added back, after every other option, so
    // "-h" is not an option.
    cli.set_help_flag();
    // Left-over arguments get a message of our own, which tells an unknown option from a stray
    // value.
    cli.allow_extras();

    auto* container =
        cli.add_option("--container",
                       "data container (default: $XDG_DATA_HOME/<bundle identifier> when "
                       "XDG_DATA_HOME is an absolute path, else ~/.local/share/<bundle "
                       "identifier>)")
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
    // Keyed by the option pointer that parse_order reports, each event option maps to the reader
    // that turns one of its values into an Event.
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

    // Holds pointers into frameworkOptions, which stays alive for this call. Each framework option
    // is repeatable and is checked by its own check function.
    std::map<const CLI::Option*, const CommandLineOption*> frameworkOptionOf;
    for (const auto& option : frameworkOptions) {
        frameworkOptionOf[addRepeatable(cli, option.name, option.valueName, option.help,
                                        validator(option.check))] = &option;
    }
    cli.set_help_flag("--help", "show this help");

    try {
        // A message from any check arrives here as a ParseError, so nothing is applied unless
        // every value passed.
        cli.parse(forCLI11(arguments));
    } catch (const CLI::CallForHelp&) {
        return CommandLineExit{0, cli.help()};
    } catch (const CLI::ParseError& error) {
        return usageError(name, error.what());
    }
    // Only the first extra is reported: "--bogus" gives "unknown option --bogus", and "foo" gives
    // "unexpected argument foo".
    if (const auto extras = cli.remaining(); !extras.empty()) {
        const std::string& first = extras.front();
        const char* what = first.starts_with('-') ? "unknown option " : "unexpected argument ";
        return usageError(name, what + first);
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
    // For "--open-url A --user-activity T --open-url B", parse_order lists open-url,
    // user-activity, open-url, and the per-option counters yield A, T, then B.
    for (const CLI::Option* option : cli.parse_order()) {
        if (const auto event = eventOptions.find(option); event != eventOptions.end()) {
            launch.events.push_back(event->second(nextValue(option)));
        } else if (const auto framework = frameworkOptionOf.find(option);
                   framework != frameworkOptionOf.end()) {
            // Framework values are applied only here, after the parse and the extras check have
            // succeeded, interleaved with the events in command-line order. --container and
            // --run-for match neither map and are skipped.
            framework->second->apply(nextValue(option));
        }
    }
    return launch;
}
