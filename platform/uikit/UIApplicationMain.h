#pragma once

#include "platform/dispatch/Clock.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Creates the application object and the delegate (found by its runtime class name), calls the
// launch callback on the main thread and runs the main run loop. Never returns: the process
// exits 0 when the loop ends (after --run-for, or on SIGINT or SIGTERM) and 2 on a bad command
// line. Main thread only.
//
// Command line: --container DIR, --run-for SECONDS, --open-url URL, --user-activity TYPE[=URL],
// --help, and the options that other frameworks register below.
[[noreturn]] int UIApplicationMain(int argc, char** argv,
                                   std::optional<std::string> principalClassName,
                                   std::optional<std::string> delegateClassName);

// A command-line option that a framework adds (for instance a developer aid of the runtime).
// apply gets the option's value and answers false when the value is bad; it runs before the
// launch, on the main thread.
struct CommandLineOption {
    std::string name;      // "--reload-after"
    std::string valueName; // "SECONDS"
    std::string help;
    std::function<bool(std::string_view value)> apply;
};

// Registers an option; call at load time.
void registerCommandLineOption(CommandLineOption option);

// Parses a number of seconds (finite, not negative); none when the text is not one.
std::optional<dispatch::Duration> parseSeconds(std::string_view text);
