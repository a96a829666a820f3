#include "platform/react/BundleFileSystem.h"

#include "tests/support/FolderSnapshot.h"
#include "tests/support/TestContainer.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Intermediates = BundleFileSystem::Intermediates;
using Road = BundleFileSystem::Road;

// Every case runs on both roads to a folder: openat2, and the walk of kernels without it.
class BundleFileSystemTest : public ::testing::TestWithParam<Road> {
protected:
    // Runs before each test body, so every operation of the test goes by the road of this
    // parameter.
    void SetUp() override { files.setRoadForTesting(GetParam()); }

    // A location in the container, as the bundle would name it.
    std::string url(const std::string& relative) const {
        // No percent-encoding is added; callers pass encoded text such as 'a%20b.txt' or '%2E%2E',
        // which the file system decodes itself.
        return "file://" + container.home() + "/" + relative;
    }

    // Answers the message of the BundleFileSystemError that f throws; '(no error)' makes a missed
    // refusal fail the HasSubstr match with a readable value, and other exception types propagate.
    static std::string errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const BundleFileSystemError& error) {
            return error.what();
        }
        return "(no error)";
    }

    // Reads the whole file into a string; a missing or unreadable path yields empty text.
    static std::string contents(const fs::path& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TestContainer container;
    // Declared after container, so container.home() exists when files is built.
    BundleFileSystem files{container.home()};
    // Beside the container, where nothing may reach.
    const fs::path outside = fs::path(container.root()) / "outside";
};

// Each URI is tried on all three operations, since each resolves its path on its own. The rows
// cover a folder outside, the container's home itself, a sibling that only shares its prefix,
// literal and percent-encoded '..', a link on the way, non-file URLs, a host, a query, and a bad
// or NUL escape.
TEST_P(BundleFileSystemTest, LocationsOutsideTheContainerAreRefusedByEveryOperation) {
    fs::create_directories(outside);
    // Documents/link leads outside, so a resolver that followed it would write, make or delete
    // there.
    fs::create_directory_symlink(outside, container.documents() + "/link");
    const std::string home = container.home();
    const struct {
        std::string uri;
        const char* why;
    } cases[] = {
        {"file://" + outside.string() + "/x", "is outside the app's data container"},
        {"file://" + home, "is outside the app's data container"},
        {"file://" + home + "-sibling/x", "is outside the app's data container"},
        {url("Documents/../../outside/x"), "contains a '..' component"},
        {url("Documents/%2E%2E/%2E%2E/outside/x"), "contains a '..' component"},
        {url("Documents/link/x"), "passes through a symbolic link"},
        {url("Documents/link/deeper/x"), "passes through a symbolic link"},
        {home + "/Documents/x", "is not a file:// URL"},
        {"https://example.com" + home + "/Documents/x", "is not a file:// URL"},
        {"file://host" + home + "/Documents/x", "names a host"},
        {url("Documents/x?y"), "has a query or a fragment"},
        {url("Documents/x%zz"), "is not a well-formed file URL"},
        {url("Documents/x%00y"), "is not a well-formed file URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_THAT(errorOf([&] { files.writeFile(c.uri, "text"); }), HasSubstr(c.why));
        EXPECT_THAT(errorOf([&] { files.makeDirectory(c.uri, Intermediates::Create); }),
                    HasSubstr(c.why));
        EXPECT_THAT(errorOf([&] { files.deleteItem(c.uri); }), HasSubstr(c.why));
    }
    // No operation left anything in the outside folder.
    EXPECT_TRUE(fs::is_empty(outside));
}

// The last component is never followed, whatever the link points to.
TEST_P(BundleFileSystemTest, ALinkAsTheLastComponentIsActedOnItself) {
    fs::create_directories(outside);
    std::ofstream(outside / "keep") << "kept";
    const std::string link = container.documents() + "/link";
    const auto before = folderSnapshot(outside);
    // Three targets: a folder, a file and a name that does not exist. For each, makeDirectory sees
    // the link as existing, deleteItem removes only the link, and writeFile replaces the link with
    // a regular file instead of writing through it.
    for (const fs::path& target : {outside, outside / "keep", outside / "missing"}) {
        SCOPED_TRACE(target);
        fs::create_symlink(target, link);
        EXPECT_THAT(
            errorOf([&] { files.makeDirectory(url("Documents/link"), Intermediates::Create); }),
            HasSubstr("cannot be made: File exists"));
        files.deleteItem(url("Documents/link"));
        // symlink_status does not follow the link, so this shows the link itself is gone even when
        // its target still exists.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

        fs::create_symlink(target, link);
        files.writeFile(url("Documents/link"), "written");
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(contents(link), "written");
        fs::remove(link);
    }
    // None of the three targets changed, the kept file included.
    EXPECT_EQ(folderSnapshot(outside), before);
}

TEST_P(BundleFileSystemTest, WriteReplacesTheFileInAnExistingFolder) {
    // %20 becomes a space in the file name, as the check on 'a b.txt' shows; the second write
    // replaces the content whole.
    files.writeFile(url("Documents/a%20b.txt"), "first");
    files.writeFile(url("Documents/a%20b.txt"), "second");
    EXPECT_EQ(contents(container.documents() + "/a b.txt"), "second");

    // writeFile never makes folders: a missing parent is refused and no part of ota is left
    // behind.
    EXPECT_THAT(errorOf([&] { files.writeFile(url("Documents/ota/active/x"), "text"); }),
                HasSubstr("is in a folder that does not exist"));
    EXPECT_FALSE(fs::exists(container.documents() + "/ota"));
}

TEST_P(BundleFileSystemTest, MakeDirectoryMakesIntermediatesOnlyWhenAsked) {
    const std::string ota = url("Documents/ota/active");
    EXPECT_THAT(errorOf([&] { files.makeDirectory(ota, Intermediates::MustExist); }),
                HasSubstr("is in a folder that does not exist"));

    files.makeDirectory(ota, Intermediates::Create);
    EXPECT_TRUE(fs::is_directory(container.documents() + "/ota/active"));
    // With Create a folder that already exists is accepted; with MustExist the same folder is an
    // error, as is a missing parent.
    files.makeDirectory(ota, Intermediates::Create); // already there: fine
    EXPECT_THAT(errorOf([&] { files.makeDirectory(ota, Intermediates::MustExist); }),
                HasSubstr("already exists"));

    // MustExist only requires the parent; ota exists by now, so next is made.
    files.makeDirectory(url("Documents/ota/next"), Intermediates::MustExist);
    EXPECT_TRUE(fs::is_directory(container.documents() + "/ota/next"));
}

TEST_P(BundleFileSystemTest, DeleteRemovesAFolderWithItsContent) {
    files.makeDirectory(url("Documents/ota/active"), Intermediates::Create);
    files.writeFile(url("Documents/ota/active/index.bundle"), "x");
    // Links inside are removed; what they point to is not entered.
    fs::create_directories(outside / "folder");
    std::ofstream(outside / "folder" / "keep") << "kept";
    // One link to a folder and one to a file outside sit in the tree; deleting ota must remove
    // these links without entering them, which the snapshot of outside checks.
    fs::create_directory_symlink(outside / "folder", container.documents() + "/ota/active/folder");
    fs::create_symlink(outside / "folder" / "keep", container.documents() + "/ota/file");
    const auto before = folderSnapshot(outside);

    files.deleteItem(url("Documents/ota"));
    EXPECT_FALSE(fs::exists(container.documents() + "/ota"));
    // Only the named item goes; its parent Documents stays, and a second delete reports that ota
    // does not exist.
    EXPECT_TRUE(fs::is_directory(container.documents()));
    EXPECT_THAT(errorOf([&] { files.deleteItem(url("Documents/ota")); }),
                HasSubstr("does not exist"));
    EXPECT_EQ(folderSnapshot(outside), before);
}

// A folder under Documents and a link beside it to a folder outside the container trade places
// all the time while the operations run in the folder. Each either acts inside or fails; none
// reaches outside.
TEST_P(BundleFileSystemTest, ALinkSwappedInOnTheWayLeadsNoOperationOut) {
    // Each round uses its own names, so one round's outcome never mixes with another's; many
    // rounds give the race chances to land on either side.
    constexpr int kRounds = 200;
    const fs::path inside = container.documents() + "/swap";
    const fs::path link = container.documents() + "/swap-link";
    // Both folders get the same trees and victims, so a name resolved after a swap finds a real
    // target outside that any escape would change.
    for (const fs::path& folder : {inside, outside}) {
        for (int i = 0; i < kRounds; ++i) {
            const std::string n = std::to_string(i);
            fs::create_directories(folder / ("tree-" + n) / "sub");
            std::ofstream(folder / ("victim-" + n)) << "victim";
            std::ofstream(folder / ("tree-" + n) / "sub" / "leaf") << "leaf";
        }
    }
    // swap-link leads outside; renameat2 with RENAME_EXCHANGE exchanges it and swap in one step,
    // so Documents/swap alternates between the real folder and the link.
    fs::create_directory_symlink(outside, link);
    const auto before = folderSnapshot(outside);

    // Each with whether it shows in the folder inside.
    const struct {
        const char* what;
        std::function<void(const std::string&)> run;
        // done tells whether the operation's effect shows in the inside folder once the swapper
        // has stopped and the real folder is back in place; it is compared with whether run threw.
        std::function<bool(const std::string&)> done;
    } operations[] = {
        {"write", [&](auto& n) { files.writeFile(url("Documents/swap/file-" + n), "written"); },
         [&](auto& n) { return contents(inside / ("file-" + n)) == "written"; }},
        {"make",
         [&](auto& n) {
             files.makeDirectory(url("Documents/swap/made-" + n), Intermediates::MustExist);
         },
         [&](auto& n) { return fs::is_directory(inside / ("made-" + n)); }},
        {"make on the way",
         [&](auto& n) {
             files.makeDirectory(url("Documents/swap/deep-" + n + "/a/b"), Intermediates::Create);
         },
         [&](auto& n) { return fs::is_directory(inside / ("deep-" + n) / "a" / "b"); }},
        {"delete a file", [&](auto& n) { files.deleteItem(url("Documents/swap/victim-" + n)); },
         [&](auto& n) { return !fs::exists(inside / ("victim-" + n)); }},
        {"delete a folder", [&](auto& n) { files.deleteItem(url("Documents/swap/tree-" + n)); },
         [&](auto& n) { return !fs::exists(inside / ("tree-" + n)); }},
    };
    std::map<std::string, std::vector<bool>> succeeded;

    std::atomic<bool> stop = false;
    std::atomic<int> swaps = 0;
    std::thread swapper([&] {
        while (!stop) {
            if (::renameat2(AT_FDCWD, inside.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) ==
                0) {
                // Only successful exchanges are counted; a failed renameat2 changes nothing.
                ++swaps;
            }
            // Back-to-back swaps keep the folder's lookups failing on the rename in flight; a
            // pause lets each side of the race stand for a while.
            ::usleep(50);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        // Every round meets the swapper at work.
        for (const int seen = swaps; swaps == seen;) {
            std::this_thread::yield();
        }
        for (const auto& operation : operations) {
            try {
                // A round counts as failed only when it throws BundleFileSystemError; any other
                // exception ends the test.
                operation.run(std::to_string(i));
                succeeded[operation.what].push_back(true);
            } catch (const BundleFileSystemError&) {
                succeeded[operation.what].push_back(false);
            }
        }
    }
    stop = true;
    swapper.join();
    // After an odd number of exchanges the link sits at Documents/swap; one more exchange puts the
    // real folder back before done is asked.
    if (fs::is_symlink(inside)) {
        ::renameat2(AT_FDCWD, inside.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }

    // Nothing outside changed, whichever side of the race each operation met.
    EXPECT_EQ(folderSnapshot(outside), before);
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.what);
        const auto& outcomes = succeeded[operation.what];
        for (int i = 0; i < kRounds; ++i) {
            // Success must mean the effect is inside and failure that it is not: no operation may
            // report success having acted elsewhere, nor fail having acted.
            EXPECT_EQ(operation.done(std::to_string(i)), outcomes[i]) << "round " << i;
        }
        // Both sides of the race were met.
        EXPECT_THAT(outcomes, ::testing::Contains(true));
        EXPECT_THAT(outcomes, ::testing::Contains(false));
    }
    // No path inside holds '.tmp-', so neither finished nor failed writes leave such a file
    // behind.
    for (const auto& [path, content] : folderSnapshot(inside)) {
        EXPECT_THAT(path, ::testing::Not(HasSubstr(".tmp-")));
    }
}

// Runs every TEST_P above once per road; the generator names the instances Openat2 and
// OneFolderAtATime.
INSTANTIATE_TEST_SUITE_P(BothRoads, BundleFileSystemTest,
                         ::testing::Values(Road::Openat2, Road::OneFolderAtATime),
                         [](const auto& info) {
                             return info.param == Road::Openat2 ? "Openat2" : "OneFolderAtATime";
                         });

} // namespace
