// The runtime in the real App: links reaching the bundle, and the fatal ends.
#include "tests/e2e/AppSandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every bundle here ends with this, since a bundle that registers no "main" ends the App with the
// "has not been registered" error that FatalEndsGiveTheirReason expects.
constexpr const char* kRegisterMain =
    "AppRegistry.registerComponent('main', function () { return function () {}; });\n";

// How deep arrays and objects nest at most in what Settings.set takes and Settings.get() answers.
constexpr int kMaxNesting = 64;

// nest(kind, n): a string inside n arrays or n objects; depthOf(v) counts them back.
constexpr const char* kNesting =
    "function nest(kind, n) {\n"
    "    var v = 'leaf';\n"
    "    for (var i = 0; i < n; i++) v = kind === 'array' ? [v] : {inner: v};\n"
    "    return v;\n"
    "}\n"
    "function depthOf(v) {\n"
    "    var d = 0;\n"
    "    for (; typeof v === 'object'; d++) v = Array.isArray(v) ? v[0] : v.inner;\n"
    "    return v === 'leaf' ? d : -1;\n"
    "}\n";

// The reload replaces the runtime instance before the link comes: only the new one hears it.
// The link waits for the new run to listen however slow the machine, and a second link after it
// shows that no copy of the first is still on its way.
TEST(RuntimeEndToEndTest, OpenedURLReachesAListeningBundleExactlyOnce) {
    const AppSandbox sandbox(std::string("Linking.addEventListener('url', function (event) {\n"
                                         "    console.log('url event ' + event.url);\n"
                                         "});\n") +
                             kRegisterMain);
    const AppRun run =
        sandbox.runUntilLogged({"--reload-after", "0.2", "--open-url-after", "1=myapp://item/7",
                                "--open-url-after", "1=myapp://last"},
                               "[JS] url event myapp://last");
    ASSERT_TRUE(run.exitedNormally()) << run.log;
    // One line exactly: none means the link was lost over the reload, and two means the replaced
    // runtime heard it as well.
    EXPECT_EQ(occurrences(run.log, "[JS] url event myapp://item/7\n"), 1u) << run.log;
}

// A listener once removed hears no link, while the one still there does.
TEST(RuntimeEndToEndTest, OpenedURLDoesNotReachAListenerThatWasRemoved) {
    // remove() is called on what the first addEventListener returns, so only the second listener
    // is left when the link comes.
    const AppSandbox sandbox(std::string("Linking.addEventListener('url', function (event) {\n"
                                         "    console.log('removed listener heard ' + event.url);\n"
                                         "}).remove();\n"
                                         "Linking.addEventListener('url', function (event) {\n"
                                         "    console.log('url event ' + event.url);\n"
                                         "});\n") +
                             kRegisterMain);
    // Waiting for the remaining listener's line shows the link was delivered before the log is
    // searched for the removed one.
    const AppRun run = sandbox.runUntilLogged({"--open-url-after", "0=myapp://item/7"},
                                              "[JS] url event myapp://item/7");
    ASSERT_TRUE(run.exitedNormally()) << run.log;
    EXPECT_THAT(run.log, Not(HasSubstr("removed listener heard")));
}

// Each case shapes the built-in main.jsbundle in the app folder and expects the App to abort with
// a log that holds the reason.
TEST(RuntimeEndToEndTest, FatalEndsGiveTheirReason) {
    // Text keeps the bundle file with the case's text, Folder puts a directory at its path so it
    // exists but cannot be read, and Missing deletes it.
    enum class BuiltIn { Text, Folder, Missing };
    struct Case {
        const char* name;
        BuiltIn builtIn;
        std::string bundle;
        std::string reason;
    };
    const Case cases[] = {
        {"no bundle at all", BuiltIn::Missing, "", "No bundle URL present"},
        {"unreadable bundle", BuiltIn::Folder, "",
         "Could not load the JavaScript bundle at file://"},
        {"no main", BuiltIn::Text, "console.log('registers nothing');",
         "Unhandled JS Exception: Error: \"main\" has not been registered"},
        {"syntax error", BuiltIn::Text, "var = ;", "Unhandled JS Exception: SyntaxError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sandbox for each case, so a file removed or replaced for one case does not carry
        // over to the next.
        const AppSandbox sandbox(c.bundle);
        const std::string builtIn = sandbox.appFolder() + "/main.jsbundle";
        // Folder removes the file too, since the directory cannot be created while the file is
        // still at that path.
        if (c.builtIn != BuiltIn::Text) {
            std::filesystem::remove(builtIn);
        }
        if (c.builtIn == BuiltIn::Folder) {
            std::filesystem::create_directory(builtIn);
        }
        const AppRun run = sandbox.run({});
        EXPECT_TRUE(run.aborted()) << run.log;
        EXPECT_THAT(run.log, HasSubstr(c.reason));
    }
}

// Modules are reached only through NativeModules; the names FileSystem, Application and
// reloadAppAsync are not globals.
TEST(RuntimeEndToEndTest, BundleReachesItsModulesUnderNativeModules) {
    const AppSandbox sandbox(
        std::string("var files = NativeModules.FileSystem;\n"
                    "var folder = files.documentDirectoryURL + 'notes/today/';\n"
                    "files.makeDirectory(folder, {intermediates: true});\n"
                    "files.writeFile(folder + 'kept.txt', 'kept');\n"
                    "files.writeFile(folder + 'gone.txt', 'gone');\n"
                    "files.deleteItem(folder + 'gone.txt');\n"
                    "console.log('version ' + NativeModules.AppInfo.shortVersion);\n"
                    "console.log('reload ' + typeof NativeModules.ModuleHost.reload);\n"
                    "console.log('old names ' + [typeof FileSystem, typeof Application,\n"
                    "                            typeof reloadAppAsync].join());\n") +
        kRegisterMain);
    const AppRun run = sandbox.runUntilLogged({}, "[JS] old names");
    ASSERT_TRUE(run.exitedNormally()) << run.log;
    EXPECT_THAT(run.log, HasSubstr("[JS] version " APP_VERSION "\n"));
    EXPECT_THAT(run.log, HasSubstr("[JS] reload function\n"));
    // typeof on an undeclared name gives 'undefined' instead of throwing, so three missing globals
    // join to "undefined,undefined,undefined".
    EXPECT_THAT(run.log, HasSubstr("[JS] old names undefined,undefined,undefined\n"));
    // documentDirectoryURL is expected to resolve to the container's Documents folder; the files
    // are checked after the run has ended.
    const std::string folder = sandbox.container() + "/Documents/notes/today";
    EXPECT_EQ(readFile(folder + "/kept.txt"), "kept");
    EXPECT_FALSE(std::filesystem::exists(folder + "/gone.txt"));
}

// The first launch stores values at the limit and is refused one level more; the second reads
// what was stored.
TEST(RuntimeEndToEndTest, SettingsAtTheNestingLimitSurviveARelaunch) {
    // most is 63; store wraps the value in one more object, so 63 levels plus 1 makes 64, the
    // limit, while most + 1 gives 65 and must throw.
    const std::string most = std::to_string(kMaxNesting - 1);
    // store(key, value) sets one key.
    const AppSandbox sandbox(std::string(kNesting) +
                             "function store(key, value) { var v = {}; v[key] = value; "
                             "Settings.set(v); }\n"
                             "['array', 'object'].forEach(function (kind) {\n"
                             "    var stored = Settings.get(kind);\n"
                             "    if (stored === undefined) {\n"
                             "        store(kind, nest(kind, " +
                             most +
                             "));\n"
                             "        try { store(kind + 'Over', nest(kind, " +
                             most +
                             " + 1)); }\n"
                             "        catch (e) { console.log(kind + ' over: ' + e.name); }\n"
                             "        return;\n"
                             "    }\n"
                             "    console.log(kind + ' read back ' + depthOf(stored) + ' ' +\n"
                             "                depthOf(Settings.get()[kind]) + ' ' +\n"
                             "                (Settings.get(kind + 'Over') === undefined));\n"
                             "});\n" +
                             kRegisterMain);

    // The first launch finds nothing stored, so it stores both kinds; "object" comes after "array"
    // in the forEach, so its line ends the run.
    const AppRun first = sandbox.runUntilLogged({}, "[JS] object over");
    ASSERT_TRUE(first.exitedNormally()) << first.log;
    EXPECT_THAT(first.log, HasSubstr("[JS] array over: RangeError\n"));
    EXPECT_THAT(first.log, HasSubstr("[JS] object over: RangeError\n"));

    const AppRun second = sandbox.runUntilLogged({}, "[JS] object read back");
    ASSERT_TRUE(second.exitedNormally()) << second.log;
    // Both reads, one key and the whole store, give back 63 levels, and true shows the refused
    // value was never kept.
    EXPECT_THAT(second.log, HasSubstr("[JS] array read back " + most + " " + most + " true\n"));
    EXPECT_THAT(second.log, HasSubstr("[JS] object read back " + most + " " + most + " true\n"));
}

// Another tool wrote a value deeper than the bundle may store: the App keeps starting and the
// bundle reads the other settings.
TEST(RuntimeEndToEndTest, SettingsStoredTooDeepElsewhereLeaveTheAppRunning) {
    const AppSandbox sandbox(
        std::string("console.log('settings ' + Object.keys(Settings.get()));\n") + kRegisterMain);
    // The loop runs 65 times (i from 0 to 64), so "leaf" ends up inside 65 arrays, more than a
    // bundle could store under one key.
    Value deep("leaf");
    for (int i = 0; i <= kMaxNesting; ++i) {
        deep = Value(NSArray{deep});
    }
    // writeStore writes the store file directly and does not go through Settings.set, the way
    // another tool would.
    sandbox.writeStore({{"deep", deep}, {"theme", Value("dark")}});

    // The second launch reads the same store again, which shows the deep value still does not stop
    // a later start.
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        const AppRun run = sandbox.runUntilLogged({}, "[JS] settings ");
        ASSERT_TRUE(run.exitedNormally()) << run.log;
        // The App logs that it leaves the key out instead of failing, and the bundle then sees
        // only theme.
        EXPECT_THAT(run.log, HasSubstr("Settings.get() leaves out \"deep\""));
        EXPECT_THAT(run.log, HasSubstr("[JS] settings theme\n"));
    }
}

} // namespace
