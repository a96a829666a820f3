#pragma once

#include <optional>
#include <string>

// Creates the application object and the delegate (found by its runtime class name), calls the
// launch callback on the main thread and runs the main run loop. Never returns: the process
// exits 0 when the loop ends (after --run-for, or on SIGINT or SIGTERM) and 2 on a bad command
// line. In the AddressSanitizer build a leak found at the end makes the exit status
// LeakSanitizer's instead. Main thread only.
//
// Command line: see platform/uikit/CommandLine.h; its events: see platform/uikit/LaunchEvents.h.
[[noreturn]] int UIApplicationMain(int argc, char** argv,
                                   std::optional<std::string> principalClassName,
                                   std::optional<std::string> delegateClassName);
