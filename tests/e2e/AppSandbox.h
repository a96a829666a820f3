#pragma once

#include "platform/foundation/Value.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a run of the App ended, and what it wrote to standard error.
struct AppRun {
    int waitStatus = 0;
    std::string log;

    bool exitedNormally() const;
    // True when SIGABRT ended it: a fatal error, as on the device.
    bool aborted() const;
};

// The App running in the background. A sanitizer report on its standard error fails the test
// once the App has ended. Main thread of the test only.
class RunningApp {
public:
    RunningApp(pid_t pid, std::string logPath) : pid_(pid), logPath_(std::move(logPath)) {}
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;
    ~RunningApp();

    // Polls standard error until it holds text (that many times); false when the timeout
    // passes first.
    bool waitForLog(std::string_view text, std::chrono::milliseconds timeout,
                    std::size_t times = 1) const;
    // Sends a signal to the running App.
    void sendSignal(int signal) const;
    // Waits for the end; a process still running after the timeout is killed and fails the test.
    AppRun wait(std::chrono::milliseconds timeout);

private:
    pid_t pid_;
    const std::string logPath_;
    bool reaped_ = false;
};

// A throwaway application folder and data container for one test: the real App executable
// (hard-linked when it can be), the build's Info.plist and a built-in bundle of the test's
// choice. The folder goes when the sandbox does.
class AppSandbox {
public:
    // builtInBundle: the text of main.jsbundle; none keeps the one that the build made.
    explicit AppSandbox(std::optional<std::string> builtInBundle = std::nullopt);
    ~AppSandbox();
    AppSandbox(const AppSandbox&) = delete;
    AppSandbox& operator=(const AppSandbox&) = delete;

    const std::string& appFolder() const { return appFolder_; }
    const std::string& container() const { return container_; }
    std::string builtInBundleURL() const { return "file://" + appFolder_ + "/main.jsbundle"; }
    std::string otaFolder() const { return container_ + "/Documents/ota/active"; }
    std::string otaBundleURL() const { return "file://" + otaFolder() + "/index.bundle"; }

    // Writes an OTA bundle and its stamp, as the JavaScript side would.
    void installOTA(std::string_view bundle, std::string_view stamp) const;
    // The crash counter in the stored user defaults; none when the store or the key is missing.
    std::optional<std::int64_t> crashCounter() const;
    // The user defaults' store in the container.
    std::string storePath() const {
        return container_ + "/Library/Preferences/com.example.app.plist";
    }
    // The stored user defaults, as any other reader of the store sees them; none when the store
    // is missing or cannot be parsed.
    std::optional<NSDictionary> storedDefaults() const;
    // Writes the store as another tool would, before a launch.
    void writeStore(const NSDictionary& values) const;

    // Starts the App with --container and the arguments.
    RunningApp start(const std::vector<std::string>& arguments) const;
    // Starts the App without arguments, so that it makes its default container, in the working
    // directory, with the test's environment but for the variables given (none: unset).
    RunningApp
    startWithEnvironment(const std::map<std::string, std::optional<std::string>>& variables,
                         const std::string& workingDirectory) const;
    // Runs it to its end (bounded by the timeout).
    AppRun run(const std::vector<std::string>& arguments,
               std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    // Runs it until its log holds text (at most the timeout), then ends it with SIGTERM: a
    // loaded machine cannot make the run end before the bundle got that far.
    AppRun runUntilLogged(const std::vector<std::string>& arguments, std::string_view text,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

private:
    // Starts the App with the arguments and the environment, in the working directory when one is
    // given; its standard error goes to a log of its own.
    RunningApp spawn(const std::vector<std::string>& arguments, char* const* environment,
                     const std::optional<std::string>& workingDirectory) const;

    std::string root_;
    std::string appFolder_;
    std::string container_;
    mutable int launches_ = 0;
};

// The text of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
// How many times needle occurs in haystack.
std::size_t occurrences(std::string_view haystack, std::string_view needle);
