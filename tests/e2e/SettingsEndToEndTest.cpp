// The bundle's Settings calls in the real App: each call is written whole or not at all, a run
// that a reload replaced cannot overwrite the new run, and a store that cannot be saved makes
// the call fail without keeping anything.
#include "tests/e2e/AppSandbox.h"

#include <signal.h>
#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <thread>
#include <utility>

// Named, so that the unity build keeps these helpers apart from the other files' ones.
namespace settings_end_to_end {
namespace {

using ::testing::HasSubstr;

constexpr const char* kRegisterMain =
    "AppRegistry.registerComponent('main', function () { return function () {}; });\n";

constexpr auto kBound = std::chrono::seconds(60);

// A kill at any moment of a Settings.set of several keys leaves all of them old or all new. The
// bundle sets four keys to the same number, over and over, beside a value large enough that
// each write takes a while; the App is killed at a random moment once the writing has begun.
TEST(SettingsEndToEndTest, AKilledSetOfSeveralKeysLeavesThemAllOldOrAllNew) {
    const AppSandbox sandbox(std::string("var pad = 'x';\n"
                                         "while (pad.length < (256 << 10)) pad += pad;\n"
                                         "Settings.set({pad: pad});\n"
                                         "var i = Settings.get('a') || 0;\n"
                                         "console.log('writing from ' + i);\n"
                                         "for (var n = 0; n < 100000; n++) {\n"
                                         "    i++;\n"
                                         "    Settings.set({a: i, b: i, c: i, d: i});\n"
                                         "}\n") +
                             kRegisterMain);
    std::mt19937 random(20261214); // fixed: the same moments on every run
    std::uniform_int_distribution<int> moment(0, 40'000);
    std::int64_t lastWritten = 0;
    for (int kill = 0; kill < 30; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        RunningApp app = sandbox.start({});
        ASSERT_TRUE(app.waitForLog("[JS] writing from", kBound));
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        app.sendSignal(SIGKILL);
        const AppRun run = app.wait(kBound);
        ASSERT_TRUE(WIFSIGNALED(run.waitStatus)) << run.log;

        const auto store = sandbox.storedDefaults();
        ASSERT_TRUE(store) << "the kill left a store that cannot be read";
        const Value* a = valueForKey(*store, "a");
        for (const char* key : {"b", "c", "d"}) {
            const Value* other = valueForKey(*store, key);
            ASSERT_TRUE(a ? other && *other == *a : !other)
                << "a and " << key << " disagree after the kill";
        }
        if (a && a->asInteger()) {
            lastWritten = *a->asInteger();
        }
    }
    EXPECT_GT(lastWritten, 0) << "no kill came after a write";
}

// The first run asks for a reload and goes on setting k0 beside a text large enough that reading
// and checking it takes a while, until it is told that it was replaced; the new run sets k0
// once, while the old run is still busy. Whatever the order on the threads, the new run's value
// is the one that stays. (BundleGlobalsTest holds a call on its way at the store's lock.)
TEST(SettingsEndToEndTest, AReplacedRunCannotOverwriteTheNewRunsSet) {
    const AppSandbox sandbox(
        std::string("if (Settings.get('generation') === undefined) {\n"
                    "    Settings.set({generation: 1});\n"
                    "    var big = 'x';\n"
                    "    while (big.length < (4 << 20)) big += big;\n"
                    "    var batch = {k0: 'old', big: big};\n"
                    "    NativeModules.ModuleHost.reload('replace the first run');\n"
                    "    try {\n"
                    "        for (;;) Settings.set(batch);\n"
                    "    } catch (e) {\n"
                    "        console.log('old run stopped: ' + e.message);\n"
                    "    }\n"
                    "} else {\n"
                    "    Settings.set({k0: 'new', generation: 2});\n"
                    "    console.log('new run set');\n"
                    "}\n") +
        kRegisterMain);
    for (int launch = 0; launch < 4; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        std::filesystem::remove(sandbox.storePath());
        RunningApp app = sandbox.start({});
        ASSERT_TRUE(app.waitForLog("[JS] new run set", kBound));
        ASSERT_TRUE(app.waitForLog(
            "[JS] old run stopped: this run of the bundle was replaced by a reload", kBound));
        app.sendSignal(SIGTERM);
        const AppRun run = app.wait(kBound);

        const auto store = sandbox.storedDefaults();
        ASSERT_TRUE(store) << run.log;
        for (const auto& [key, value] : {std::pair("k0", Value("new")), {"generation", Value(2)}}) {
            const Value* stored = valueForKey(*store, key);
            EXPECT_TRUE(stored && *stored == value)
                << key << ": the replaced run's set landed after the new run's\n"
                << run.log;
        }
    }
}

// Lets the App write files no larger than a limit, as a full disk would: a store that grows past
// it cannot be saved, while the small store that is there stays readable.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit limited{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
        // A write past the limit fails with EFBIG instead of ending the App.
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t previousHandler_ = SIG_DFL;
};

TEST(SettingsEndToEndTest, ASetThatCannotBeSavedThrowsAndKeepsNothing) {
    const AppSandbox sandbox(std::string("var big = 'x';\n"
                                         "while (big.length < (256 << 10)) big += big;\n"
                                         "try {\n"
                                         "    Settings.set({theme: 'light', big: big});\n"
                                         "    console.log('set returned');\n"
                                         "} catch (e) {\n"
                                         "    console.log('set threw ' + e.name + ': ' + "
                                         "e.message);\n"
                                         "}\n"
                                         "var now = Settings.get();\n"
                                         "console.log('settings now ' + "
                                         "Object.keys(now).sort() + ' ' + now.theme);\n") +
                             kRegisterMain);
    const NSDictionary stored{{"size", Value(3)}, {"theme", Value("dark")}};
    sandbox.writeStore(stored);

    std::optional<FileSizeLimit> limit(std::in_place, 64 << 10); // the log stays far below it
    RunningApp app = sandbox.start({});
    limit.reset(); // the App keeps the limit it started with
    ASSERT_TRUE(app.waitForLog("[JS] settings now", kBound));
    app.sendSignal(SIGTERM);
    const AppRun run = app.wait(kBound);

    EXPECT_THAT(run.log, HasSubstr("[JS] set threw Error: Settings.set: the user defaults could "
                                   "not be saved: "));
    EXPECT_THAT(run.log, HasSubstr("[JS] settings now size,theme dark\n"));
    EXPECT_EQ(sandbox.storedDefaults(), stored);
}

} // namespace
} // namespace settings_end_to_end
