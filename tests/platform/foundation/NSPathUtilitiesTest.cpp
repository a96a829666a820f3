// The default data container, as the environment names it.
#include "platform/foundation/NSPathUtilities.h"

#include "tests/support/TestContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// Sets an environment variable (none: unsets it) for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        set(value);
    }
    ~ScopedEnvironment() { set(saved_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

    const char* name_;
    std::optional<std::string> saved_;
};

// The bundle's file system refuses "." and ".." components, so the default is handed on in its
// normal form too; a relative XDG_DATA_HOME is ignored, as the XDG Base Directory rules say.
TEST(NSHomeDirectory, DefaultFollowsTheXDGRulesAndIsAbsoluteAndNormalised) {
    const std::string cwd = std::filesystem::current_path().string();
    const std::string inCwd = (cwd == "/" ? "" : cwd) + "/";
    const struct {
        std::optional<std::string> xdgDataHome;
        std::optional<std::string> home;
        std::string expected;
    } cases[] = {
        {"/data/x", "/home/u", "/data/x/dev.example.app"},
        {"/data//x/", "/home/u", "/data/x/dev.example.app"},
        {"/data/a/../x/./", "/home/u", "/data/x/dev.example.app"},
        {"relative", "/home/u", "/home/u/.local/share/dev.example.app"},
        {"./data", "/home/u", "/home/u/.local/share/dev.example.app"},
        {"", "/home/u", "/home/u/.local/share/dev.example.app"},
        {std::nullopt, "/home/u", "/home/u/.local/share/dev.example.app"},
        {std::nullopt, "/home/a/../u/", "/home/u/.local/share/dev.example.app"},
        {"relative", "/home/./u", "/home/u/.local/share/dev.example.app"},
        {std::nullopt, "/", "/.local/share/dev.example.app"},
        {std::nullopt, "h/../u", inCwd + "u/.local/share/dev.example.app"},
        {std::nullopt, std::nullopt, "/tmp/.local/share/dev.example.app"},
    };
    const TestContainer container; // the main bundle names dev.example.app
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdgDataHome.value_or("(unset)") + " " + c.home.value_or("(unset)"));
        const ScopedEnvironment xdg("XDG_DATA_HOME", c.xdgDataHome);
        const ScopedEnvironment home("HOME", c.home);
        setHomeDirectory(""); // back to the default
        EXPECT_EQ(NSHomeDirectory(), c.expected);
    }
}

} // namespace
