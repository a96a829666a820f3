#include "tests/support/ScratchFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace {

// "<pid of the owner>:<folder>", inherited by the death-test children that gtest starts.
constexpr const char* kEnvironmentKey = "APP_TEST_SCRATCH";

std::string makeTemporaryFolder(const std::string& pattern) {
    std::string path = pattern;
    if (!::mkdtemp(path.data())) {
        throw std::runtime_error("cannot create the temporary folder " + pattern);
    }
    return path;
}

// The parent's folder when this process is a death-test child of the process that made it.
std::string inheritedFolder() {
    const char* inherited = std::getenv(kEnvironmentKey);
    if (!inherited) {
        return {};
    }
    const std::string_view text(inherited);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos ||
        std::string(text.substr(0, colon)) != std::to_string(::getppid())) {
        return {};
    }
    return std::string(text.substr(colon + 1));
}

class Scratch {
public:
    Scratch() : ownerPid_(::getpid()) {
        folder_ = inheritedFolder();
        if (!folder_.empty()) {
            return; // the parent removes it
        }
        folder_ = makeTemporaryFolder(
            (std::filesystem::temp_directory_path() / "app-test-XXXXXX").string());
        owned_ = true;
        ::setenv(kEnvironmentKey, (std::to_string(ownerPid_) + ":" + folder_).c_str(), 1);
    }

    // Runs at exit. A forked death-test child that calls exit() shares this object, so only the
    // process that made the folder removes it.
    ~Scratch() {
        if (owned_ && ::getpid() == ownerPid_) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& folder() const { return folder_; }

private:
    const pid_t ownerPid_;
    std::string folder_;
    bool owned_ = false;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

// Made at start-up, before any test can start a death-test child that must find it.
[[maybe_unused]] const bool madeAtStart = (scratch(), true);

} // namespace

const std::string& testScratchFolder() {
    return scratch().folder();
}

std::string makeScratchSubfolder(const std::string& prefix) {
    return makeTemporaryFolder(testScratchFolder() + "/" + prefix + "XXXXXX");
}
