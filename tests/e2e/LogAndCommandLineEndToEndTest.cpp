// The real App's standard error and its data container: every log line carries the log's
// prefix and shows no control character raw, whatever the bundle or a stored file holds; the
// default container follows the XDG rules and the container's errors read as one line.
#include "tests/e2e/AppSandbox.h"

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr auto kBound = std::chrono::seconds(60);

// The folder that holds the sandbox's application folder: room for the test's own files.
std::string sandboxRoot(const AppSandbox& sandbox) {
    return fs::path(sandbox.appFolder()).parent_path().string();
}

// The message of every line of the log, each of which must start with the log's prefix.
std::vector<std::string> expectEveryLinePrefixed(const std::string& log) {
    static const std::regex prefix(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} App\[\d+:\d+\] (.*))");
    EXPECT_TRUE(log.empty() || log.back() == '\n') << "last line not ended";
    std::vector<std::string> lines;
    std::istringstream split(log);
    for (std::string line; std::getline(split, line);) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, prefix)) << "a line without the prefix: " << line;
        lines.push_back(match.size() > 1 ? match[1].str() : line);
    }
    return lines;
}

// No byte that could drive a terminal: no C0 control but tab and line end, no DEL, no C1.
void expectNoRawControl(const std::string& log) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        const auto c = static_cast<unsigned char>(log[i]);
        const bool c0 = (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F;
        const bool c1 = c == 0xC2 && i + 1 < log.size() &&
                        static_cast<unsigned char>(log[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(log[i + 1]) <= 0x9F;
        EXPECT_FALSE(c0 || c1) << "a raw control at byte " << i << " of:\n" << log;
    }
}

// A bundle's console text cannot pass for the shell's own line nor reach the terminal raw.
TEST(LogEndToEndTest, EveryLineOfAConsoleMessageStartsWithThePrefixAndShowsControlsEscaped) {
    const AppSandbox sandbox(
        "console.log('x\\n[OTA] App stable \\u2014 crash counter reset');\n"
        "console.warn('bell\\u0007 esc\\u001b[2J csi\\u009b2J del\\u007f tab\\tend\\r\\n');\n"
        "console.log('done');\n"
        "AppRegistry.registerComponent('main', function () { return function () {}; });\n");
    const AppRun run = sandbox.runUntilLogged({}, "[JS] done\n", kBound);
    ASSERT_TRUE(run.exitedNormally()) << run.log;

    const auto messages = expectEveryLinePrefixed(run.log);
    expectNoRawControl(run.log);
    EXPECT_THAT(messages,
                ElementsAre("[JS] x", "[JS] [OTA] App stable \xE2\x80\x94 crash counter reset",
                            "[JS warn] bell\\x07 esc\\x1B[2J csi\\u009B2J del\\x7F tab\tend\\x0D",
                            "[JS warn]", "[JS] done"));
}

// The stamp file is the JavaScript side's text; the shell's line shows it without letting it
// forge another line.
TEST(LogEndToEndTest, AStampWithLineBreaksAndControlsStaysInsideTheShellsLine) {
    const AppSandbox sandbox(
        "console.log('done');\n"
        "AppRegistry.registerComponent('main', function () { return function () {}; });\n");
    sandbox.installOTA("console.log('ota');",
                       "1.3\x1B[2J\n[OTA] App stable \xE2\x80\x94 crash counter reset\xC2\x9B");
    const AppRun run = sandbox.runUntilLogged({}, "[JS] done\n", kBound);
    ASSERT_TRUE(run.exitedNormally()) << run.log;

    const auto messages = expectEveryLinePrefixed(run.log);
    expectNoRawControl(run.log);
    EXPECT_THAT(messages,
                ElementsAre("[OTA] Active bundle stamp 1.3\\x1B[2J",
                            "[OTA] [OTA] App stable \xE2\x80\x94 crash counter reset\\u009B does "
                            "not match binary " APP_VERSION ". Falling back.",
                            "[JS] done"));
}

// The fatal line quotes the bundle's error text; it stays one line with its controls escaped.
TEST(LogEndToEndTest, AnUncaughtErrorsTextStaysInsideTheFatalLine) {
    const AppSandbox sandbox(
        "throw new Error('x\\n2026-01-01 00:00:00.000 App[1:1] [OTA] App stable \\u2014 crash "
        "counter reset\\u001b[2J');\n");
    const AppRun run = sandbox.run({}, kBound);
    ASSERT_TRUE(run.aborted()) << run.log;
    expectNoRawControl(run.log);
    EXPECT_THAT(run.log, HasSubstr("Unhandled JS Exception: Error: x\\x0A2026-01-01"));
    EXPECT_THAT(run.log, HasSubstr("crash counter reset\\x1B[2J"));
}

// A bundle that writes a file through the bundle's file system and says how it went.
const std::string kWritingBundle =
    "var files = NativeModules.FileSystem;\n"
    "try {\n"
    "    files.writeFile(files.documentDirectoryURL + 'note.txt', 'written');\n"
    "    console.log('write done: ' + files.documentDirectoryURL + 'note.txt');\n"
    "} catch (e) {\n"
    "    console.log('write failed: ' + e.message);\n"
    "}\n"
    "AppRegistry.registerComponent('main', function () { return function () {}; });\n";

// A relative XDG_DATA_HOME is ignored, as the XDG Base Directory rules say; ".." in the
// variables is resolved, so that the bundle's file system takes the container's paths.
TEST(ContainerEndToEndTest, DefaultContainerFollowsTheXDGRulesAndTakesTheBundlesFiles) {
    const AppSandbox sandbox(kWritingBundle);
    const std::string root = sandboxRoot(sandbox);
    const struct {
        std::optional<std::string> xdgDataHome;
        std::string home;
        std::string container;
    } cases[] = {
        {"relative", root + "/home", root + "/home/.local/share/com.example.app"},
        {"relative/../x", root + "/home", root + "/home/.local/share/com.example.app"},
        {root + "/a/../xdg/", root + "/home", root + "/xdg/com.example.app"},
        {std::nullopt, root + "/h/../home", root + "/home/.local/share/com.example.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdgDataHome.value_or("(unset)") + " " + c.home);
        RunningApp app = sandbox.startWithEnvironment(
            {{"XDG_DATA_HOME", c.xdgDataHome}, {"HOME", c.home}}, root);
        EXPECT_TRUE(app.waitForLog("[JS] write ", kBound));
        app.sendSignal(SIGTERM);
        const AppRun run = app.wait(kBound);
        EXPECT_TRUE(run.exitedNormally()) << run.log;

        const std::string note = c.container + "/Documents/note.txt";
        EXPECT_THAT(run.log, HasSubstr("[JS] write done: file://" + note + "\n"));
        EXPECT_EQ(readFile(note), "written");
        EXPECT_FALSE(fs::exists(root + "/relative"));
        fs::remove_all(c.container);
    }
}

// A container that cannot be made ends the App with one line that names where it came from.
TEST(ContainerEndToEndTest, AContainerThatCannotBeMadeIsReportedInOneEscapedLine) {
    const AppSandbox sandbox(kWritingBundle);
    const std::string root = sandboxRoot(sandbox);
    const std::string file = root + "/file\n[OTA] x";
    std::ofstream(file) << "not a folder";

    const AppRun given = sandbox.run({"--container", file + "/c"}, kBound);
    EXPECT_FALSE(given.exitedNormally());
    EXPECT_EQ(given.log, "--container: cannot create the data container \"" + root +
                             "/file\\x0A[OTA] x/c\": Not a directory\n");

    RunningApp app =
        sandbox.startWithEnvironment({{"XDG_DATA_HOME", std::nullopt}, {"HOME", file}}, root);
    const AppRun byDefault = app.wait(kBound);
    EXPECT_FALSE(byDefault.exitedNormally());
    EXPECT_EQ(byDefault.log, "cannot create the default data container \"" + root +
                                 "/file\\x0A[OTA] x/.local/share/com.example.app\": Not a "
                                 "directory (choose another with --container)\n");
}

} // namespace
