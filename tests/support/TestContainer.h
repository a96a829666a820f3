#pragma once

#include "platform/foundation/NSLog.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Collects log lines instead of writing them to standard error. Any thread.
class LogCapture final : public LogSink {
public:
    void write(std::string_view message) override;
    std::vector<std::string> lines() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A fresh temporary data container and application folder for one test, inside the process's
// testScratchFolder(). It points the home directory, the main bundle, the standard user
// defaults and the log sink at itself, and puts everything back and deletes its files when it
// goes; a death-test child's files go with its parent's scratch folder.
class TestContainer {
public:
    // The application folder gets an Info.plist with these entries and a built-in bundle.
    explicit TestContainer(NSDictionary info = defaultInfo());
    ~TestContainer();
    TestContainer(const TestContainer&) = delete;
    TestContainer& operator=(const TestContainer&) = delete;

    static NSDictionary defaultInfo();

    const std::string& root() const { return root_; }
    const std::string& home() const { return home_; }
    const std::string& appFolder() const { return appFolder_; }
    std::string documents() const { return home_ + "/Documents"; }
    std::string builtInBundlePath() const { return appFolder_ + "/main.jsbundle"; }

    // A fitting OTA bundle in Documents/ota/active, as the JavaScript side leaves it.
    void installOTA() const;
    std::string otaBundlePath() const { return documents() + "/ota/active/index.bundle"; }
    // The crash counter in the standard user defaults.
    std::int64_t crashCounter() const;

    // Writes a file below the root, creating folders on the way.
    void writeFile(const std::string& relativeToRoot, std::string_view bytes) const;
    bool exists(const std::string& relativeToRoot) const;

    // Replaces the main bundle with one whose Info.plist holds info (none: no Info.plist).
    void setInfo(const NSDictionary* info);
    // Drops the in-memory user defaults, so that the next use reads the store from disk.
    void reloadDefaults();

    LogCapture& log() { return *log_; }

private:
    std::string root_;
    std::string home_;
    std::string appFolder_;
    std::shared_ptr<LogCapture> log_;
};
