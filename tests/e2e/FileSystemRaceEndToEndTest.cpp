// The bundle's file operations in the real App, while a folder they work in and a link to a
// folder outside the container trade places: nothing outside changes.
#include "tests/e2e/AppSandbox.h"
#include "tests/support/FolderSnapshot.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// How many times each operation succeeded and failed in one run of the App.
struct Outcomes {
    std::map<std::string, int> succeeded;
    std::map<std::string, int> failed;
};

// One run of the bundle on fresh folders while they trade places with the link; fails the test
// when anything outside changed or an operation's outcome does not match what it left.
Outcomes raceOnce(const AppSandbox& sandbox) {
    const fs::path inside = sandbox.container() + "/Documents/swap";
    const fs::path link = sandbox.container() + "/Documents/swap-link";
    const fs::path outside = fs::path(sandbox.container()).parent_path() / "outside";
    for (const fs::path& old : {inside, link, outside}) {
        fs::remove_all(old);
    }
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
            // A swap back to back with the next keeps the folder's lookups failing on the
            // rename in flight; a pause lets each side of the race stand for a while.
            ::usleep(50);
        }
    });
    const AppRun run = sandbox.runUntilLogged({}, "[JS] all rounds done");
    stop = true;
    swapper.join();
    if (fs::is_symlink(inside)) {
        ::renameat2(AT_FDCWD, inside.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }
    Outcomes outcomes;
    EXPECT_TRUE(run.exitedNormally()) << run.log;
    EXPECT_THAT(run.log, HasSubstr("[JS] all rounds done"));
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
    for (auto line = std::sregex_iterator(run.log.begin(), run.log.end(), outcome);
         line != std::sregex_iterator(); ++line) {
        const std::string what = (*line)[1];
        const bool ok = (*line)[3] == "ok";
        SCOPED_TRACE(line->str());
        if (!doneInside.contains(what)) {
            ADD_FAILURE() << "an operation the bundle does not make";
            continue;
        }
        EXPECT_EQ(doneInside.at(what)((*line)[2]), ok);
        if (!ok) {
            EXPECT_THAT((*line)[4].str(), ::testing::AnyOf("passes through a symbolic link",
                                                           "is in a folder that does not exist"));
        }
        ++(ok ? outcomes.succeeded : outcomes.failed)[what];
    }
    for (const auto& [what, done] : doneInside) {
        EXPECT_EQ(outcomes.succeeded[what] + outcomes.failed[what], kRounds) << what;
    }
    for (const auto& [path, content] : folderSnapshot(inside)) {
        EXPECT_THAT(path, ::testing::Not(HasSubstr(".tmp-")));
    }
    return outcomes;
}

TEST(FileSystemRaceEndToEndTest, ALinkSwappedInWhileTheBundleWorksChangesNothingOutside) {
    const AppSandbox sandbox(kWorksInTheSwappedFolder);
    // A busy machine can keep the swapper off its core for much of a run, so that some operation
    // never meets one side of the race: the run is repeated, a bounded number of times, until
    // every operation has met both.
    constexpr int kAttempts = 5;
    bool bothSidesMet = false;
    for (int attempt = 0; attempt < kAttempts && !bothSidesMet && !HasFailure(); ++attempt) {
        const Outcomes outcomes = raceOnce(sandbox);
        bothSidesMet = std::all_of(
            outcomes.succeeded.begin(), outcomes.succeeded.end(), [&](const auto& entry) {
                return entry.second > 0 && outcomes.failed.at(entry.first) > 0;
            });
    }
    EXPECT_TRUE(bothSidesMet) << "no run met both sides of the race for every operation";
}

} // namespace
