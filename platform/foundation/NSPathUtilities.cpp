#include "platform/foundation/NSPathUtilities.h"

#include "platform/foundation/NSBundle.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex homeMutex;
std::string homeDirectory;

std::string defaultHomeDirectory() {
    const auto bundle = NSBundle::mainBundle();
    const std::string identifier = bundle->bundleIdentifier().value_or("app");
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::string(xdg) + "/" + identifier;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/" + identifier;
}

} // namespace

std::string NSHomeDirectory() {
    std::lock_guard lock(homeMutex);
    if (homeDirectory.empty()) {
        homeDirectory = defaultHomeDirectory();
    }
    return homeDirectory;
}

void setHomeDirectory(std::string path) {
    std::lock_guard lock(homeMutex);
    homeDirectory = std::move(path);
}
