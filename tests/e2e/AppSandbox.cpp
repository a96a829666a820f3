/*
 * Runs the real App for end-to-end tests. AppSandbox makes a fresh folder under E2E_SCRATCH_DIR
 * that holds the executable (hard-linked, or copied when linking fails), the build's Info.plist
 * and a main.jsbundle. It then starts the App with posix_spawn, with standard output discarded and
 * standard error sent to a log of its own for each launch. RunningApp owns the child: wait polls
 * until the process ends or the deadline passes, and the destructor kills and reaps any child that
 * wait never reaped. Both paths scan the log for sanitizer reports. Further helpers read and write
 * the user-defaults property list in the container.
 */
#include "tests/e2e/AppSandbox.h"

#include "platform/foundation/PropertyList.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// The test's own environment, handed on unchanged by start and filtered by startWithEnvironment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The pause between two polls of the log or of the child's state.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Creates the parent folders first, so a write into a container path that does not exist yet still
// works; any earlier content is truncated.
void writeFile(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Under the sanitizer builds the App is instrumented too: a report on its standard error fails
// the test, whatever the App's end looked like.
void expectNoSanitizerReport(const std::string& log) {
    // The first marker found adds a single failure carrying the whole log, so one report never
    // counts as several failures.
    for (const char* marker : {"AddressSanitizer:", "LeakSanitizer:", "ThreadSanitizer:",
                               "UndefinedBehaviorSanitizer:", ": runtime error: "}) {
        if (log.find(marker) != std::string::npos) {
            ADD_FAILURE() << "the App reported a sanitizer error:\n" << log;
            return;
        }
    }
}

} // namespace

// Only exit status 0 counts; a nonzero exit or a death by signal gives false.
bool AppRun::exitedNormally() const {
    return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
}

bool AppRun::aborted() const {
    return WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGABRT;
}

// When wait never ran, the child is killed and reaped so that it neither outlives the test nor
// stays a zombie, and its log is still checked.
RunningApp::~RunningApp() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        expectNoSanitizerReport(readFile(logPath_));
    }
}

bool RunningApp::waitForLog(std::string_view text, std::chrono::milliseconds timeout,
                            std::size_t times) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The whole log is reread on every poll; with times 2 the loop waits for the second
    // occurrence.
    while (occurrences(readFile(logPath_), text) < times) {
        // The count is taken before the deadline is checked, so a log that already holds the text
        // returns true even with a zero timeout.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

void RunningApp::sendSignal(int signal) const {
    ::kill(pid_, signal);
}

AppRun RunningApp::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "the App did not end within " << timeout.count() << " ms";
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // Marks the child as reaped, so the destructor never signals a pid that may since belong to
    // another process.
    reaped_ = true;
    AppRun run{status, readFile(logPath_)};
    expectNoSanitizerReport(run.log);
    return run;
}

AppSandbox::AppSandbox(std::optional<std::string> builtInBundle) {
    std::string pattern = std::string(E2E_SCRATCH_DIR) + "/sandbox-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the real folder name.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a sandbox folder");
    }
    root_ = pattern;
    appFolder_ = root_ + "/App.app";
    container_ = root_ + "/container";
    fs::create_directories(appFolder_);

    // The build puts Info.plist and main.jsbundle next to the executable.
    const fs::path builtFolder = fs::path(APP_EXECUTABLE).parent_path();
    std::error_code ec;
    // The executable finds its main bundle through its own path, so it must live in the copy.
    fs::create_hard_link(APP_EXECUTABLE, appFolder_ + "/App", ec);
    // A hard link can fail, for example across file systems; a plain copy is the fallback, and it
    // throws if it fails too.
    if (ec) {
        fs::copy_file(APP_EXECUTABLE, appFolder_ + "/App");
    }
    fs::copy_file(builtFolder / "Info.plist", appFolder_ + "/Info.plist");
    // A test bundle is written as given; otherwise the build's bundle is copied.
    if (builtInBundle) {
        writeFile(appFolder_ + "/main.jsbundle", *builtInBundle);
    } else {
        fs::copy_file(builtFolder / "main.jsbundle", appFolder_ + "/main.jsbundle");
    }
}

AppSandbox::~AppSandbox() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(root_, ec);
}

void AppSandbox::installOTA(std::string_view bundle, std::string_view stamp) const {
    writeFile(otaFolder() + "/index.bundle", bundle);
    writeFile(otaFolder() + "/native-version.txt", stamp);
}

// Each lookup step may come up empty: no store, no key, or a value that is not an integer all give
// nullopt.
std::optional<std::int64_t> AppSandbox::crashCounter() const {
    const auto defaults = storedDefaults();
    const Value* counter = defaults ? valueForKey(*defaults, "ota_consecutive_crashes") : nullptr;
    const std::int64_t* number = counter ? counter->asInteger() : nullptr;
    return number ? std::optional<std::int64_t>(*number) : std::nullopt;
}

std::optional<NSDictionary> AppSandbox::storedDefaults() const {
    // A missing store reads as empty text, and only a parse result that is a dictionary is
    // returned.
    auto store = propertyListFromData(readFile(storePath()));
    if (!store || !store->asDictionary()) {
        return std::nullopt;
    }
    // Moves the dictionary out of the parsed value's storage rather than copying it.
    return std::get<NSDictionary>(std::move(*store).storage());
}

void AppSandbox::writeStore(const NSDictionary& values) const {
    writeFile(storePath(), binaryPropertyListData(values));
}

RunningApp AppSandbox::start(const std::vector<std::string>& arguments) const {
    // --container comes first, followed by the test's arguments in order.
    std::vector<std::string> withContainer = {"--container", container_};
    withContainer.insert(withContainer.end(), arguments.begin(), arguments.end());
    return spawn(withContainer, environ, std::nullopt);
}

RunningApp
AppSandbox::startWithEnvironment(const std::map<std::string, std::optional<std::string>>& variables,
                                 const std::string& workingDirectory) const {
    std::vector<std::string> environment;
    // Keeps every inherited entry whose name, the text before the first '=', is not among the
    // given variables; for example, {"HOME": nullopt} drops HOME and adds nothing back.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!variables.contains(text.substr(0, text.find('=')))) {
            environment.push_back(text);
        }
    }
    for (const auto& [name, value] : variables) {
        if (value) {
            environment.push_back(name + "=" + *value);
        }
    }
    // The pointers refer into environment, which stays alive until spawn has returned, with a
    // terminating null as posix_spawn requires.
    std::vector<char*> pointers;
    for (auto& entry : environment) {
        pointers.push_back(entry.data());
    }
    pointers.push_back(nullptr);
    // Passes no arguments, so the App gets no --container and makes its default container.
    return spawn({}, pointers.data(), workingDirectory);
}

RunningApp AppSandbox::spawn(const std::vector<std::string>& arguments, char* const* environment,
                             const std::optional<std::string>& workingDirectory) const {
    // launches_ is mutable so that this const method can number the logs: launch-1.log,
    // launch-2.log and so on.
    const std::string logPath = root_ + "/launch-" + std::to_string(++launches_) + ".log";
    // argv[0] is also the path that posix_spawn runs, through pointers[0].
    std::vector<std::string> argv = {appFolder_ + "/App"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (workingDirectory) {
        // addchdir_np is a non-portable extension that changes the child's working directory
        // before the executable starts.
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory->c_str());
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Standard error goes to a fresh, truncated log with mode 0644.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environment);
    // The file actions are destroyed before the error check, so they are released whether or not
    // the spawn worked.
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start the App: " + std::string(std::strerror(error)));
    }
    return RunningApp(pid, logPath);
}

AppRun AppSandbox::run(const std::vector<std::string>& arguments,
                       std::chrono::milliseconds timeout) const {
    // The temporary RunningApp is reaped by wait, so its destructor kills nothing.
    return start(arguments).wait(timeout);
}

AppRun AppSandbox::runUntilLogged(const std::vector<std::string>& arguments, std::string_view text,
                                  std::chrono::milliseconds timeout) const {
    RunningApp app = start(arguments);
    // EXPECT rather than ASSERT, so the App is still sent SIGTERM and waited for when the text
    // never shows up.
    EXPECT_TRUE(app.waitForLog(text, timeout)) << "the App never logged " << text;
    app.sendSignal(SIGTERM);
    return app.wait(timeout);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A file that cannot be opened leaves the stream empty, so the result is an empty string.
    content << in.rdbuf();
    return content.str();
}

std::size_t occurrences(std::string_view haystack, std::string_view needle) {
    std::size_t count = 0;
    for (auto at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}
