#include "platform/uikit/UIApplicationMain.h"

#include "platform/dispatch/DetachedThread.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/uikit/CommandLine.h"
#include "platform/uikit/LaunchEvents.h"
#include "platform/uikit/UIApplication.h"

#include <signal.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>
#include <variant>
#include <vector>

namespace {

// Reads the command line; help and usage errors end the process here.
LaunchArguments parseArguments(int argc, char** argv) {
    const std::string program =
        argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "app";
    auto parsed =
        parseCommandLine(program, std::vector<std::string>(argv + std::min(argc, 1), argv + argc),
                         registeredCommandLineOptions());
    if (const auto* exit = std::get_if<CommandLineExit>(&parsed)) {
        (exit->status == 0 ? std::cout : std::cerr) << exit->text;
        std::exit(exit->status);
    }
    return std::move(std::get<LaunchArguments>(parsed));
}

void prepareContainer(const std::optional<std::string>& container) {
    if (container) {
        setHomeDirectory(*container); // the command line made it absolute
    }
    const std::string home = NSHomeDirectory();
    std::error_code ec;
    for (const char* folder : {"/Documents", "/Library/Preferences"}) {
        std::filesystem::create_directories(home + folder, ec);
        if (ec) {
            // One line that names where the folder came from, whatever its name holds.
            std::cerr << (container ? "--container: cannot create the data container \""
                                    : "cannot create the default data container \"")
                      << escapedForDisplay(home) << "\": " << escapedForDisplay(ec.message())
                      << (container ? "" : " (choose another with --container)") << "\n";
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
    dispatch::startDetachedThread("the termination-signal watcher", [signals] {
        int received = 0;
        sigwait(&signals, &received);
        dispatch::MainQueue::shared().stop();
    });
}

// The --run-for deadline ends the main loop from a thread of its own too, so that no backlog of
// due tasks can hold it back.
void stopAtDeadline(dispatch::TimePoint deadline) {
    dispatch::startDetachedThread("the --run-for deadline", [deadline] {
        std::this_thread::sleep_until(deadline);
        dispatch::MainQueue::shared().stop();
    });
}

// _Exit skips LeakSanitizer's check at exit, so the AddressSanitizer build runs it here: a leak
// ends the process with LeakSanitizer's report and status.
[[noreturn]] void endProcess() {
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::_Exit(0);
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

int UIApplicationMain(int argc, char** argv, std::optional<std::string>,
                      std::optional<std::string> delegateClassName) {
    const LaunchArguments arguments = parseArguments(argc, argv);
    prepareContainer(arguments.container);
    stopOnTerminationSignals();

    auto& queue = dispatch::MainQueue::shared();
    const auto application = UIApplication::sharedApplication();
    const auto delegate = makeDelegate(delegateClassName);
    application->setDelegate(delegate);

    // Lives until the process ends: the content may listen again after every reload.
    LaunchEvents events(application, delegate);
    if (delegate->respondsTo(AppDelegateCallback::DidFinishLaunchingWithOptions)) {
        delegate->applicationDidFinishLaunchingWithOptions(*application, std::nullopt);
    }
    events.schedule(arguments.events);
    if (arguments.runFor) {
        stopAtDeadline(dispatch::deadlineAfter(*arguments.runFor));
    }
    queue.run();
    endProcess();
}
