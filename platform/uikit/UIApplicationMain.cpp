#include "platform/uikit/UIApplicationMain.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/uikit/UIApplication.h"

#include <signal.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

namespace {

std::vector<CommandLineOption>& registeredOptions() {
    static auto* options = new std::vector<CommandLineOption>;
    return *options;
}

struct LaunchArguments {
    std::optional<std::string> container;
    std::optional<dispatch::Duration> runFor;
    // Events the operating system hands over after the launch, in command-line order, each
    // after its delay.
    struct Event {
        dispatch::Duration delay;
        std::function<void(UIApplication&, UIApplicationDelegate&)> deliver;
    };
    std::vector<Event> events;
};

[[noreturn]] void usageError(const std::string& program, const std::string& message) {
    std::cerr << program << ": " << message << " (see --help)\n";
    std::exit(2);
}

void printHelp(const std::string& program) {
    std::cout << "Usage: " << program << " [options]\n"
              << "  --container DIR          data container (default: $XDG_DATA_HOME/<bundle "
                 "identifier>, else ~/.local/share/<bundle identifier>)\n"
              << "  --run-for SECONDS        end normally after that much time\n"
              << "  --open-url URL           open a URL after the launch (repeatable)\n"
              << "  --open-url-after SECONDS=URL\n"
              << "                           open a URL that long after the launch, when the "
                 "bundle may listen (repeatable)\n"
              << "  --user-activity TYPE[=URL]\n"
              << "                           continue a user activity after the launch "
                 "(repeatable)\n";
    for (const auto& option : registeredOptions()) {
        std::string left = option.name + " " + option.valueName;
        left.resize(std::max<std::size_t>(left.size() + 1, 25), ' ');
        std::cout << "  " << left << option.help << "\n";
    }
    std::cout << "  --help                   show this help\n";
}

std::function<void(UIApplication&, UIApplicationDelegate&)> openURL(const std::string& text) {
    return [url = NSURL::URLWithString(text)](UIApplication& app, UIApplicationDelegate& delegate) {
        if (delegate.respondsTo(AppDelegateCallback::OpenURLOptions)) {
            delegate.applicationOpenURLOptions(app, url, NSDictionary{});
        }
    };
}

LaunchArguments parseArguments(int argc, char** argv) {
    const std::string program =
        argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "app";
    LaunchArguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help") {
            printHelp(program);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            usageError(program, name.starts_with("--") ? name + " needs a value"
                                                       : "unexpected argument " + name);
        }
        const std::string value = argv[++i];
        if (name == "--container") {
            arguments.container = value;
        } else if (name == "--run-for") {
            arguments.runFor = parseSeconds(value);
            if (!arguments.runFor) {
                usageError(program, "bad number of seconds for --run-for: " + value);
            }
        } else if (name == "--open-url") {
            arguments.events.push_back({dispatch::Duration::zero(), openURL(value)});
        } else if (name == "--open-url-after") {
            const auto equals = value.find('=');
            const auto delay = parseSeconds(std::string_view(value).substr(0, equals));
            if (equals == std::string::npos || equals + 1 == value.size() || !delay) {
                usageError(program, "--open-url-after needs SECONDS=URL: " + value);
            }
            arguments.events.push_back({*delay, openURL(value.substr(equals + 1))});
        } else if (name == "--user-activity") {
            const auto equals = value.find('=');
            std::string type = value.substr(0, equals);
            std::optional<NSURL> page;
            if (equals != std::string::npos) {
                page = NSURL::URLWithString(value.substr(equals + 1));
            }
            arguments.events.push_back(
                {dispatch::Duration::zero(),
                 [type = std::move(type), page = std::move(page)](UIApplication& app,
                                                                  UIApplicationDelegate& delegate) {
                     if (delegate.respondsTo(AppDelegateCallback::ContinueUserActivity)) {
                         const NSUserActivity activity(type, page);
                         delegate.applicationContinueUserActivityRestorationHandler(
                             app, activity, [](const std::optional<RestorableObjects>&) {});
                     }
                 }});
        } else {
            bool known = false;
            for (const auto& option : registeredOptions()) {
                if (option.name == name) {
                    known = true;
                    if (!option.apply(value)) {
                        usageError(program, "bad value for " + name + ": " + value);
                    }
                }
            }
            if (!known) {
                usageError(program, "unknown option " + name);
            }
        }
    }
    return arguments;
}

void prepareContainer(const std::optional<std::string>& container) {
    if (container) {
        setHomeDirectory(std::filesystem::absolute(*container).string());
    }
    const std::string home = NSHomeDirectory();
    std::error_code ec;
    for (const char* folder : {"/Documents", "/Library/Preferences"}) {
        std::filesystem::create_directories(home + folder, ec);
        if (ec) {
            std::cerr << "cannot create the data container " << home << ": " << ec.message()
                      << "\n";
            std::exit(1);
        }
    }
}

// SIGINT and SIGTERM end the main loop normally; a thread of its own waits for them.
void stopOnTerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        sigwait(&signals, &received);
        dispatch::MainQueue::shared().stop();
    }).detach();
}

// The --run-for deadline ends the main loop from a thread of its own too, so that no backlog of
// due tasks can hold it back.
void stopAtDeadline(dispatch::TimePoint deadline) {
    std::thread([deadline] {
        std::this_thread::sleep_until(deadline);
        dispatch::MainQueue::shared().stop();
    }).detach();
}

std::shared_ptr<UIApplicationDelegate> makeDelegate(const std::optional<std::string>& className) {
    const runtime::Class* cls = className ? NSClassFromString(*className) : nullptr;
    auto delegate =
        std::dynamic_pointer_cast<UIApplicationDelegate>(cls ? cls->allocInit() : nullptr);
    if (!delegate) {
        throw NSException("NSInternalInconsistencyException",
                          "Unable to instantiate the UIApplication delegate instance. No class "
                          "named " +
                              className.value_or("(none)") + " is loaded.");
    }
    return delegate;
}

} // namespace

void registerCommandLineOption(CommandLineOption option) {
    registeredOptions().push_back(std::move(option));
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

int UIApplicationMain(int argc, char** argv, std::optional<std::string>,
                      std::optional<std::string> delegateClassName) {
    const LaunchArguments arguments = parseArguments(argc, argv);
    prepareContainer(arguments.container);
    stopOnTerminationSignals();

    auto& queue = dispatch::MainQueue::shared();
    const auto application = UIApplication::sharedApplication();
    const auto delegate = makeDelegate(delegateClassName);
    application->setDelegate(delegate);

    if (delegate->respondsTo(AppDelegateCallback::DidFinishLaunchingWithOptions)) {
        delegate->applicationDidFinishLaunchingWithOptions(*application, std::nullopt);
    }
    for (const auto& event : arguments.events) {
        queue.asyncAfter(
            dispatch::deadlineAfter(event.delay),
            [application, delegate, deliver = event.deliver] { deliver(*application, *delegate); });
    }
    if (arguments.runFor) {
        stopAtDeadline(dispatch::deadlineAfter(*arguments.runFor));
    }
    queue.run();
    std::fflush(nullptr);
    std::_Exit(0);
}
