/*
 * Checks chooseBundleURL, which returns either the OTA bundle under Documents/ota/active or the
 * built-in bundle, against a TestContainer, the standard defaults store and a TaskEnvironment
 * queue. The parameterised rows vary the bundle, its stamp, the app's version string and the crash
 * counter. For each row they check the returned path, whether the folder survives, the counter,
 * the log and whether a reset task was queued. Other tests swap in a FaultyFileManager to make
 * file calls fail, drive the delayed counter reset by advancing the queue, and check that deletion
 * stays inside the folder and that the store keeps its other values. A test that injects faults
 * must call faultyFiles before chooseBundleURL.
 */
#include "app/bundle/BundleChooser.h"

#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSUserDefaults.h"
#include "tests/fixtures/ChildProcess.h"
#include "tests/fixtures/ForeignStore.h"
#include "tests/support/TaskEnvironment.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Defaults key of the crash counter that each OTA pick raises by one and the guard checks; every
// counter assertion below reads this key.
constexpr const char* kCounterKey = "ota_consecutive_crashes";
// Paths are relative to container.root(); the chooser deletes kFolder, which holds both the bundle
// and its stamp.
const std::string kBundle = "home/Documents/ota/active/index.bundle";
const std::string kStamp = "home/Documents/ota/active/native-version.txt";
const std::string kFolder = "home/Documents/ota/active";
// Logged by the delayed reset when it sets the counter back to 0; compared byte for byte.
const std::string kResetLine = "[OTA] App stable \xE2\x80\x94 crash counter reset";

// A missing key reads as 0, so rows with counterBefore 0 can skip writing the key and still expect
// 0.
std::int64_t counter() {
    return NSUserDefaults::standardUserDefaults()->integerForKey(kCounterKey);
}
void setCounter(std::int64_t value) {
    NSUserDefaults::standardUserDefaults()->setIntegerForKey(value, kCounterKey);
}

// A file manager whose documents list, attribute reads or removals can be made to fail.
class FaultyFileManager : public NSFileManager {
public:
    // Makes the documents lookup return an empty list, so the chooser has no folder to look in.
    bool noDocuments = false;
    bool failAttributes = false;
    // Replaces the NSFileSize entry of a read that succeeded, to feed the chooser sizes of the
    // wrong type or sign.
    std::optional<Value> fileSizeOverride;
    bool failRemoval = false;
    // Counts every removal attempt, failed or not, so tests can tell an untried removal from a
    // failed one.
    int removals = 0;

    std::vector<NSURL> URLsForDirectoryInDomains(NSSearchPathDirectory d,
                                                 NSSearchPathDomainMask m) override {
        return noDocuments ? std::vector<NSURL>{} : NSFileManager::URLsForDirectoryInDomains(d, m);
    }
    std::optional<NSDictionary> attributesOfItemAtPath(const std::string& path,
                                                       NSError* error) override {
        if (failAttributes) {
            return std::nullopt;
        }
        auto attributes = NSFileManager::attributesOfItemAtPath(path, error);
        // Only a successful read gets the override; a missing file still yields nullopt.
        if (attributes && fileSizeOverride) {
            attributes->insert_or_assign(std::string(NSFileSize), *fileSizeOverride);
        }
        return attributes;
    }
    bool removeItemAtURL(const NSURL& url, NSError* error) override {
        ++removals;
        return failRemoval ? false : NSFileManager::removeItemAtURL(url, error);
    }
};

// Each test gets a fresh container and task queue; the chooser's reset tasks land in tasks and run
// only when a test fast-forwards or drains it.
class BundleChooserTest : public ::testing::Test {
protected:
    // The default stamp 1.4.0 fits the default Info.plist, since tests that call installOTA()
    // without changing the info get the OTA bundle.
    void installOTA(std::string_view stamp = "1.4.0") {
        container.writeFile(kBundle, "globalThis.ota = true;\n");
        container.writeFile(kStamp, stamp);
    }
    std::string otaPath() const { return container.root() + "/" + kBundle; }
    std::string builtInPath() const { return container.builtInBundlePath(); }
    // Installs a fresh manager as the default and returns the shared pointer, so the test can set
    // faults before the request and read removals after it.
    std::shared_ptr<FaultyFileManager> faultyFiles() {
        auto files = std::make_shared<FaultyFileManager>();
        NSFileManager::setDefaultManagerForTesting(files);
        return files;
    }

    TestContainer container;
    TaskEnvironment tasks;
};

// Each row sets up the OTA folder and the counter, runs one request and checks everything the
// request may touch.
struct Road {
    const char* name;
    std::optional<std::string> bundle;  // content of index.bundle; none: no file
    std::optional<std::string> stamp;   // content of native-version.txt; none: no file
    std::optional<std::string> version; // CFBundleShortVersionString; none: key absent
    // Counter written before the request; 0 writes nothing and leaves the key absent.
    std::int64_t counterBefore;
    // True means the returned path must be otaPath() and exactly one reset task must be pending;
    // false means the built-in path and no task.
    bool picksOTA;
    // False both when the folder never existed and when the chooser deleted it.
    bool folderRemains;
    // Raised by one on a pick, 0 after a crash-loop reset, unchanged on every other road.
    std::int64_t counterAfter;
    // Every line logged during the request, in order; a pick logs nothing until its reset runs.
    std::vector<std::string> log;
};

class BundleChooserRoads : public BundleChooserTest, public ::testing::WithParamInterface<Road> {};

// The queued reset is never run here, so counterAfter shows the raised value rather than the
// reset.
TEST_P(BundleChooserRoads, ChoosesTheBundleAndLeavesTheRightTraces) {
    const Road& road = GetParam();
    NSDictionary info = TestContainer::defaultInfo();
    // defaultInfo already carries a version, so the MissingVersion row has to erase the key.
    if (road.version) {
        info.insert_or_assign("CFBundleShortVersionString", Value(*road.version));
    } else {
        info.erase("CFBundleShortVersionString");
    }
    container.setInfo(&info);
    if (road.bundle) {
        container.writeFile(kBundle, *road.bundle);
    }
    if (road.stamp) {
        container.writeFile(kStamp, *road.stamp);
    }
    if (road.counterBefore != 0) {
        setCounter(road.counterBefore);
    }

    // The rows pin down this order: an absent or empty bundle ends quietly. Next, the stamp is
    // compared with the version. A mismatch logs, deletes the folder and leaves the counter alone,
    // even at 3 (MismatchKeepsCounterAtThree). Only a fitting stamp reaches the guard, where a
    // counter of 3 or more logs its count, deletes and resets to 0. Anything lower, even -4, is
    // raised by one.
    const auto url = chooseBundleURL();

    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->path(), road.picksOTA ? otaPath() : builtInPath());
    EXPECT_EQ(container.exists(kFolder), road.folderRemains);
    EXPECT_EQ(counter(), road.counterAfter);
    EXPECT_EQ(container.log().lines(), road.log);
    // A pick queues one reset; every fallback, the crash-loop reset included, queues none.
    EXPECT_EQ(tasks.pendingTaskCount(), road.picksOTA ? 1u : 0u);
}

// Printed whenever the stamp cannot be read as text: a missing file and invalid UTF-8 both show
// (none).
const std::string kMismatch140None =
    "[OTA] Active bundle stamp (none) does not match binary 1.4.0. Falling back.";

// Stamp and version are both trimmed before a plain text comparison. Leading bytes and surrounding
// white space, including non-ASCII spaces, are dropped, but bytes after the text stay and cause a
// mismatch. The decomposed and precomposed spellings compare equal, case matters, and 1.4 differs
// from 1.4.0. A white-space-only stamp becomes empty rather than none, so it fits a blank version.
// A missing version prints (unknown).
INSTANTIATE_TEST_SUITE_P(
    AllRoads, BundleChooserRoads,
    ::testing::Values(
        Road{"NoOTAFolder", std::nullopt, std::nullopt, "1.4.0", 0, false, false, 0, {}},
        Road{
            "MissingBundleLeavesStampAlone", std::nullopt, "9.9.9", "1.4.0", 5, false, true, 5, {}},
        Road{"EmptyBundleIsNotPresent", "", "9.9.9", "1.4.0", 3, false, true, 3, {}},
        Road{"FittingStampPicks", "x", "1.4.0", "1.4.0", 0, true, true, 1, {}},
        Road{"StampWithLineFeed", "x", "1.4.0\n", "1.4.0", 0, true, true, 1, {}},
        Road{"StampWithCRLF", "x", "1.4.0\r\n", "1.4.0", 0, true, true, 1, {}},
        Road{"StampWithByteOrderMark",
             "x",
             "\xEF\xBB\xBF"
             "1.4.0\n",
             "1.4.0",
             0,
             true,
             true,
             1,
             {}},
        Road{"ByteOrderMarkAfterTheStampIsText",
             "x",
             "1.4.0\xEF\xBB\xBF",
             "1.4.0",
             0,
             false,
             false,
             0,
             {"[OTA] Active bundle stamp 1.4.0\xEF\xBB\xBF does not match binary 1.4.0. Falling "
              "back."}},
        Road{"StampWithUnicodeSpaces",
             "x",
             "\xE2\x80\x83"
             "1.4.0\xC2\x85",
             "1.4.0",
             0,
             true,
             true,
             1,
             {}},
        Road{"DecomposedStampFitsPrecomposedVersion",
             "x",
             "1.4.0-e\xCC\x81",
             "1.4.0-\xC3\xA9",
             0,
             true,
             true,
             1,
             {}},
        Road{"CounterTwoStillPicks", "x", "1.4.0", "1.4.0", 2, true, true, 3, {}},
        Road{"NegativeCounterPicks", "x", "1.4.0", "1.4.0", -4, true, true, -3, {}},
        Road{"MissingStamp", "x", std::nullopt, "1.4.0", 0, false, false, 0, {kMismatch140None}},
        Road{"InvalidUTF8StampIsNoStamp",
             "x",
             "1.4.\xFF",
             "1.4.0",
             0,
             false,
             false,
             0,
             {kMismatch140None}},
        Road{"WhiteSpaceStampIsEmptyNotNone",
             "x",
             " \n\t",
             "1.4.0",
             0,
             false,
             false,
             0,
             {"[OTA] Active bundle stamp  does not match binary 1.4.0. Falling back."}},
        Road{"WhiteSpaceStampFitsEmptyVersion", "x", " \n", "  ", 0, true, true, 1, {}},
        Road{"VersionsAreTextNotNumbers",
             "x",
             "1.4",
             "1.4.0",
             0,
             false,
             false,
             0,
             {"[OTA] Active bundle stamp 1.4 does not match binary 1.4.0. Falling back."}},
        Road{"CaseMatters",
             "x",
             "1.4.0-RC",
             "1.4.0-rc",
             0,
             false,
             false,
             0,
             {"[OTA] Active bundle stamp 1.4.0-RC does not match binary 1.4.0-rc. Falling "
              "back."}},
        Road{"MissingVersion",
             "x",
             "1.4.0",
             std::nullopt,
             0,
             false,
             false,
             0,
             {"[OTA] Active bundle stamp 1.4.0 does not match binary (unknown). Falling back."}},
        Road{"MismatchKeepsCounterAtThree",
             "x",
             "1.3.0",
             "1.4.0",
             3,
             false,
             false,
             3,
             {"[OTA] Active bundle stamp 1.3.0 does not match binary 1.4.0. Falling back."}},
        Road{"CrashLoopAtThree",
             "x",
             "1.4.0",
             "1.4.0",
             3,
             false,
             false,
             0,
             {"[OTA] Crash loop detected (3 crashes). Deleting OTA bundle."}},
        Road{"CrashLoopCarriesTheCount",
             "x",
             "1.4.0",
             "1.4.0",
             7,
             false,
             false,
             0,
             {"[OTA] Crash loop detected (7 crashes). Deleting OTA bundle."}}),
    [](const auto& info) { return std::string(info.param.name); });

// A version stored as a number is not read as text, so even a stamp with the same digits
// mismatches against (unknown) and the folder goes.
TEST_F(BundleChooserTest, VersionThatIsNotTextIsUnknown) {
    NSDictionary info = TestContainer::defaultInfo();
    info.insert_or_assign("CFBundleShortVersionString", Value(std::int64_t{14}));
    container.setInfo(&info);
    installOTA("14");

    EXPECT_EQ(chooseBundleURL()->path(), builtInPath());
    EXPECT_THAT(container.log().lines(),
                ElementsAre("[OTA] Active bundle stamp 14 does not match binary (unknown). "
                            "Falling back."));
    EXPECT_FALSE(container.exists(kFolder));
}

// Without an Info.plist the version is (unknown) as well, and the fitting stamp 1.4.0 is rejected.
TEST_F(BundleChooserTest, MissingInfoPlistIsUnknownVersion) {
    container.setInfo(nullptr);
    installOTA();

    EXPECT_EQ(chooseBundleURL()->path(), builtInPath());
    EXPECT_THAT(container.log().lines(),
                ElementsAre("[OTA] Active bundle stamp 1.4.0 does not match binary (unknown). "
                            "Falling back."));
}

// Each fault must stop the chooser before any decision. With stamp 9.9.9 and counter 3, going on
// would delete the folder, either as a mismatch or as a crash loop. So zero removals, an unchanged
// counter and an empty log show that it fell back at once.
TEST_F(BundleChooserTest, QuietFallbacksWhenTheFileSystemFails) {
    struct Fault {
        const char* name;
        void (*apply)(FaultyFileManager&);
    };
    // The size faults set NSFileSize to an empty dictionary, a string or -1; each counts as an
    // unusable size, not as a present bundle.
    const Fault faults[] = {
        {"no documents directory", [](FaultyFileManager& f) { f.noDocuments = true; }},
        {"attributes unreadable", [](FaultyFileManager& f) { f.failAttributes = true; }},
        {"size missing", [](FaultyFileManager& f) { f.fileSizeOverride = Value(NSDictionary{}); }},
        {"size not an unsigned integer",
         [](FaultyFileManager& f) { f.fileSizeOverride = Value("12"); }},
        {"size negative",
         [](FaultyFileManager& f) { f.fileSizeOverride = Value(std::int64_t{-1}); }},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        // The container is shared across iterations, so each one rewrites the files and the
        // counter, swaps in a new manager and clears the log before the request.
        installOTA("9.9.9");
        setCounter(3);
        auto files = faultyFiles();
        fault.apply(*files);
        container.log().clear();

        EXPECT_EQ(chooseBundleURL()->path(), builtInPath());
        EXPECT_EQ(files->removals, 0);
        EXPECT_TRUE(container.exists(kFolder));
        EXPECT_EQ(counter(), 3);
        EXPECT_THAT(container.log().lines(), IsEmpty());
    }
}

// Removal is tried once and fails, yet the counter still goes to 0. The surviving folder is then
// picked again and counted from 1.
TEST_F(BundleChooserTest, FailedDeletionOnCrashLoopStillResetsTheCounter) {
    installOTA();
    setCounter(3);
    auto files = faultyFiles();
    files->failRemoval = true;

    EXPECT_EQ(chooseBundleURL()->path(), builtInPath());
    EXPECT_EQ(files->removals, 1);
    EXPECT_EQ(counter(), 0);

    // The folder survived, so the next request picks the OTA bundle again.
    EXPECT_EQ(chooseBundleURL()->path(), otaPath());
    EXPECT_EQ(counter(), 1);
}

// The mismatch fallback does not wait on the removal, and the counter stays at 0.
TEST_F(BundleChooserTest, FailedDeletionOnMismatchStillFallsBack) {
    installOTA("0.1");
    faultyFiles()->failRemoval = true;

    EXPECT_EQ(chooseBundleURL()->path(), builtInPath());
    EXPECT_EQ(counter(), 0);
}

// Deletion takes the active folder with its subfolders and spares a sibling ota/next and other
// Documents files.
TEST_F(BundleChooserTest, MismatchDeletesTheWholeFolderOnly) {
    installOTA("0.1");
    container.writeFile("home/Documents/ota/active/assets/logo.png", "png");
    container.writeFile("home/Documents/ota/next/index.bundle", "keep");
    container.writeFile("home/Documents/keep.txt", "keep");

    chooseBundleURL();

    EXPECT_FALSE(container.exists(kFolder));
    EXPECT_TRUE(container.exists("home/Documents/ota/next/index.bundle"));
    EXPECT_TRUE(container.exists("home/Documents/keep.txt"));
}

// Here ota/active is a symlink to a directory outside Documents; the mismatch removes the link
// itself, and the target's files stay.
TEST_F(BundleChooserTest, DeletingALinkedFolderKeepsItsTarget) {
    container.writeFile("elsewhere/index.bundle", "x");
    container.writeFile("elsewhere/native-version.txt", "0.1");
    std::filesystem::create_directories(container.documents() + "/ota");
    std::filesystem::create_directory_symlink(container.root() + "/elsewhere",
                                              container.root() + "/" + kFolder);

    EXPECT_EQ(chooseBundleURL()->path(), builtInPath());

    EXPECT_FALSE(container.exists(kFolder));
    EXPECT_TRUE(container.exists("elsewhere/index.bundle"));
}

// Without the built-in bundle the result is nullopt, also when a mismatched OTA bundle falls back
// to it.
TEST_F(BundleChooserTest, NoBundleAtAllIsNone) {
    std::filesystem::remove(builtInPath());
    EXPECT_EQ(chooseBundleURL(), std::nullopt);

    installOTA("0.1");
    EXPECT_EQ(chooseBundleURL(), std::nullopt);
}

// The reset is a task delayed by exactly 10 s. At 9999 ms nothing has run; 1 ms later the counter
// goes from 3 to 0 and the reset line appears.
TEST_F(BundleChooserTest, ResetRunsTenSecondsAfterThePick) {
    installOTA();
    setCounter(2);

    EXPECT_EQ(chooseBundleURL()->path(), otaPath());
    EXPECT_EQ(counter(), 3);

    tasks.fastForwardBy(9999ms);
    EXPECT_EQ(counter(), 3);
    EXPECT_THAT(container.log().lines(), IsEmpty());

    tasks.fastForwardBy(1ms);
    EXPECT_EQ(counter(), 0);
    EXPECT_THAT(container.log().lines(), ElementsAre(kResetLine));
}

// Moving the clock alone, even past the delay, runs nothing; only draining the queue executes the
// reset.
TEST_F(BundleChooserTest, ResetDoesNotRunWhenOnlyTheClockMoves) {
    installOTA();
    chooseBundleURL();
    tasks.advanceClock(60s);
    EXPECT_EQ(counter(), 1);
    tasks.runUntilIdle();
    EXPECT_EQ(counter(), 0);
}

// Two picks 5 s apart queue two resets. The first zeroes the counter at 10 s. The second, at 15 s,
// zeroes it again, overwriting the 1 written in between, and each reset logs one line.
TEST_F(BundleChooserTest, EveryPickSchedulesItsOwnReset) {
    installOTA();
    chooseBundleURL();
    tasks.fastForwardBy(5s);
    chooseBundleURL();
    EXPECT_EQ(counter(), 2);
    EXPECT_EQ(tasks.pendingTaskCount(), 2u);

    tasks.fastForwardBy(5s); // ten seconds after the first pick
    EXPECT_EQ(counter(), 0);
    setCounter(1);           // as if the JavaScript side had written it meanwhile
    tasks.fastForwardBy(5s); // ten seconds after the second pick
    EXPECT_EQ(counter(), 0);
    EXPECT_THAT(container.log().lines(), ElementsAre(kResetLine, kResetLine));
}

// A queued reset runs whatever later requests chose; the counter of 5 set before a built-in
// fallback is still zeroed.
TEST_F(BundleChooserTest, ResetRunsAfterALaterRequestChoseTheBuiltInBundle) {
    installOTA();
    chooseBundleURL();
    std::filesystem::remove(container.root() + "/" + kBundle);
    setCounter(5);
    EXPECT_EQ(chooseBundleURL()->path(), builtInPath());

    tasks.fastForwardBy(10s);
    EXPECT_EQ(counter(), 0);
    EXPECT_THAT(container.log().lines(), ElementsAre(kResetLine));
}

// Picks 1 s apart leave every reset pending, so the counter climbs 1, 2, 3 and the fourth request,
// at 3 s, trips the guard and deletes the folder.
TEST_F(BundleChooserTest, FourRequestsWithinTenSecondsTripTheGuard) {
    installOTA();
    for (int expected = 1; expected <= 3; ++expected) {
        EXPECT_EQ(chooseBundleURL()->path(), otaPath());
        EXPECT_EQ(counter(), expected);
        tasks.fastForwardBy(1s);
    }
    EXPECT_EQ(chooseBundleURL()->path(), builtInPath());
    EXPECT_THAT(container.log().lines(),
                ElementsAre("[OTA] Crash loop detected (3 crashes). Deleting OTA bundle."));
    EXPECT_FALSE(container.exists(kFolder));
}

// The raised counter reaches the store on disk at the pick, so reloading the defaults still reads
// 1.
TEST_F(BundleChooserTest, CounterSurvivesIntoTheNextProcess) {
    installOTA();
    chooseBundleURL();
    container.reloadDefaults(); // a new process reads the store from disk
    EXPECT_EQ(counter(), 1);
}

// The counter shares its store with the JavaScript side's settings, which another tool may
// have written: a pick and its reset change the counter and nothing else.
TEST_F(BundleChooserTest, PickAndResetKeepEveryOtherValueOfTheStore) {
    // Copies the foreign store fixture into the container's preferences and reloads, so the
    // standard defaults start from its values.
    const std::string store = "home/Library/Preferences/dev.example.app.plist";
    container.writeFile(store, NSFileManager().contentsAtPath(foreignStorePath()).value());
    container.reloadDefaults();
    installOTA();

    NSDictionary expected = foreignStoreValues();
    // The pass for 2 checks the store after the pick; the pass for 0 checks it after the reset has
    // run 10 s later.
    for (std::int64_t written : {2, 0}) {
        SCOPED_TRACE(written);
        if (written == 2) {
            EXPECT_EQ(chooseBundleURL()->path(), otaPath());
        } else {
            tasks.fastForwardBy(10s);
        }
        container.reloadDefaults();
        const NSDictionary stored =
            NSUserDefaults::standardUserDefaults()->dictionaryRepresentation();
        // Each pass expects the foreign values with only the counter replaced; the size check
        // below rules out added keys.
        expected.insert_or_assign(kCounterKey, Value(written));
        for (const auto& [key, value] : expected) {
            SCOPED_TRACE(testing::PrintToString(key));
            const Value* found = valueForKey(stored, key);
            ASSERT_TRUE(found);
            EXPECT_EQ(*found, value);
        }
        EXPECT_EQ(stored.size(), expected.size());
    }
}

// A stamp that is no regular file cannot be read: no stamp, and the folder goes. The chooser
// runs in a child, so that a read that blocks or aborts fails this test instead of hanging it.
TEST_F(BundleChooserTest, StampThatIsNoRegularFileIsUnreadable) {
    const auto makeFIFO = [this] {
        ASSERT_EQ(::mkfifo((container.root() + "/" + kStamp).c_str(), 0644), 0);
    };
    const auto linkToZero = [this] {
        std::filesystem::create_symlink("/dev/zero", container.root() + "/" + kStamp);
    };
    // Both stamp kinds are tried in the same container. Each iteration rewrites the bundle and
    // makes a new stamp, because the folder was deleted in the previous one.
    for (const auto& makeStamp :
         {std::function<void()>(makeFIFO), std::function<void()>(linkToZero)}) {
        container.writeFile(kBundle, "globalThis.ota = true;\n");
        makeStamp();
        container.log().clear();

        // The child returns 0 only if the built-in bundle was chosen and the (none) line was the
        // only log line. The parent checks the folder itself, since the deletion is visible on
        // disk.
        const auto ended = runInChild([&] {
            const auto url = chooseBundleURL();
            return url && url->path() == builtInPath() &&
                           container.log().lines() == std::vector<std::string>{kMismatch140None}
                       ? 0
                       : 1;
        });

        EXPECT_EQ(ended, 0);
        EXPECT_FALSE(container.exists(kFolder));
    }
}

} // namespace
