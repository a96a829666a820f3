// The bundle's file operations in the real App, while a folder they work in and a link to a
// folder outside the container trade places: nothing outside changes.
#include "tests/e2e/AppSandbox.h"
#include "tests/support/FolderSnapshot.h"

#include <fcntl.h>
#include <stdio.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr int kRounds = 200;

// Every round writes, makes folders and deletes in Documents/swap, and logs how each went.
const std::string kWorksInTheSwappedFolder =
    "var files = NativeModules.FileSystem;\n"
    "var swap = files.documentDirectoryURL + 'swap/';\n"
    "function attempt(what, i, operation) {\n"
    "    try {\n"
    "        operation();\n"
    "        console.log(what + ' ' + i + ' ok');\n"
    "    } catch (e) {\n"
    "        console.log(what + ' ' + i + ' failed: ' + e.message);\n"
    "    }\n"
    "}\n"
    "for (var i = 0; i < " +
    std::to_string(kRounds) +
    "; i++) {\n"
    "    attempt('write', i, function () { files.writeFile(swap + 'file-' + i, 'written'); });\n"
    "    attempt('make', i, function () { files.makeDirectory(swap + 'made-' + i, {}); });\n"
    "    attempt('deep', i, function () {\n"
    "        files.makeDirectory(swap + 'deep-' + i + '/a/b', {intermediates: true});\n"
    "    });\n"
    "    attempt('victim', i, function () { files.deleteItem(swap + 'victim-' + i); });\n"
    "    attempt('tree', i, function () { files.deleteItem(swap + 'tree-' + i); });\n"
    "}\n"
    "console.log('all rounds done');\n"
    "AppRegistry.registerComponent('main', function () { return function () {}; });\n";

TEST(FileSystemRaceEndToEndTest, ALinkSwappedInWhileTheBundleWorksChangesNothingOutside) {
    const AppSandbox sandbox(kWorksInTheSwappedFolder);
    const fs::path inside = sandbox.container() + "/Documents/swap";
    const fs::path link = sandbox.container() + "/Documents/swap-link";
    const fs::path outside = fs::path(sandbox.container()).parent_path() / "outside";
    for (const fs::path& folder : {inside, outside}) {
        for (int i = 0; i < kRounds; ++i) {
            const std::string n = std::to_string(i);
            fs::create_directories(folder / ("tree-" + n) / "sub");
            std::ofstream(folder / ("tree-" + n) / "sub" / "leaf") << "leaf";
            std::ofstream(folder / ("victim-" + n)) << "victim";
        }
    }
    fs::create_directory_symlink(outside, link);
    const auto before = folderSnapshot(outside);

    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        while (!stop) {
            ::renameat2(AT_FDCWD, inside.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        }
    });
    const AppRun run = sandbox.runUntilLogged({}, "[JS] all rounds done");
    stop = true;
    swapper.join();
    if (fs::is_symlink(inside)) {
        ::renameat2(AT_FDCWD, inside.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }
    ASSERT_TRUE(run.exitedNormally()) << run.log;
    ASSERT_THAT(run.log, HasSubstr("[JS] all rounds done"));

    EXPECT_EQ(folderSnapshot(outside), before);

    // Each operation either shows in the folder inside or failed with a reason, never half.
    const std::map<std::string, std::function<bool(const std::string&)>> doneInside = {
        {"write", [&](auto& n) { return readFile(inside / ("file-" + n)) == "written"; }},
        {"make", [&](auto& n) { return fs::is_directory(inside / ("made-" + n)); }},
        {"deep", [&](auto& n) { return fs::is_directory(inside / ("deep-" + n) / "a" / "b"); }},
        {"victim", [&](auto& n) { return !fs::exists(inside / ("victim-" + n)); }},
        {"tree", [&](auto& n) { return !fs::exists(inside / ("tree-" + n)); }},
    };
    const std::regex outcome(R"(\[JS\] (\w+) (\d+) (ok|failed: '[^']*' (.*))\n)");
    std::map<std::string, int> succeeded;
    std::map<std::string, int> failed;
    for (auto line = std::sregex_iterator(run.log.begin(), run.log.end(), outcome);
         line != std::sregex_iterator(); ++line) {
        const std::string what = (*line)[1];
        const bool ok = (*line)[3] == "ok";
        SCOPED_TRACE(line->str());
        ASSERT_TRUE(doneInside.contains(what));
        EXPECT_EQ(doneInside.at(what)((*line)[2]), ok);
        if (!ok) {
            EXPECT_THAT((*line)[4].str(), ::testing::AnyOf("passes through a symbolic link",
                                                           "is in a folder that does not exist"));
        }
        ++(ok ? succeeded : failed)[what];
    }
    for (const auto& [what, done] : doneInside) {
        SCOPED_TRACE(what);
        EXPECT_EQ(succeeded[what] + failed[what], kRounds);
        // Both sides of the race were met.
        EXPECT_GT(succeeded[what], 0);
        EXPECT_GT(failed[what], 0);
    }
    for (const auto& [path, content] : folderSnapshot(inside)) {
        EXPECT_THAT(path, ::testing::Not(HasSubstr(".tmp-")));
    }
}

} // namespace
