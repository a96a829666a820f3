/*
 * Keeps the home directory in a mutex-guarded string. Unless setHomeDirectory stored a path, the
 * first read computes it from the environment and the bundle identifier. absoluteNormalizedPath
 * makes that result absolute and is also offered to other callers.
 */
#include "platform/foundation/NSPathUtilities.h"

#include "platform/foundation/NSBundle.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

namespace fs = std::filesystem;

std::mutex homeMutex;
std::string homeDirectory;

std::string defaultHomeDirectory() {
    const auto bundle = NSBundle::mainBundle();
    const std::string identifier = bundle->bundleIdentifier().value_or("app");
    std::string path;
    // XDG_DATA_HOME is used only when it starts with '/'.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        path = std::string(xdg) + "/" + identifier;
    } else {
        const char* home = std::getenv("HOME");
        // An unset or empty HOME falls back to "/tmp".
        path = std::string(home && *home ? home : "/tmp") + "/.local/share/" + identifier;
    }
    std::error_code error;
    std::string normalized = absoluteNormalizedPath(path, error);
    // A relative HOME needs the working directory; without one the path stays as it was.
    return error ? path : normalized;
}

} // namespace

std::string NSHomeDirectory() {
    std::lock_guard lock(homeMutex);
    // Empty means unset, so setting "" makes the next read compute the default again.
    if (homeDirectory.empty()) {
        homeDirectory = defaultHomeDirectory();
    }
    return homeDirectory;
}

void setHomeDirectory(std::string path) {
    std::lock_guard lock(homeMutex);
    homeDirectory = std::move(path);
}

std::string absoluteNormalizedPath(const std::string& path, std::error_code& error) {
    fs::path normal = fs::absolute(path, error).lexically_normal();
    if (error) {
        return {};
    }
    // "/a/b/" normalises to a path with an empty filename; its parent is "/a/b". "/" has no
    // relative part and stays as it is.
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal.string();
}
