// Text crossing between the bundle and the real App: characters beyond U+FFFF reach the store,
// files, the log and the bundle intact, launch after launch; what no text can hold is refused.
#include "tests/e2e/AppSandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Optional;

// U+1F600 as UTF-8 (in the bundle's source, the store, files and the log) and its surrogate
// pair in the engine's own form, which must never reach any of them.
constexpr const char* kEmoji = "\xF0\x9F\x98\x80";
constexpr const char* kHighSurrogateBytes = "\xED\xA0\xBD";
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

// The first launch stores, writes and logs; the second reads back what the first stored.
constexpr const char* kTextBundle = R"js(
var pair = '\uD83D\uDE00', files = NativeModules.FileSystem;
function report(name, f) {
    try { f(); console.log(name + ' accepted'); }
    catch (e) { console.log(name + ' ' + e.name); }
}
var stored = Settings.get('k' + pair);
if (stored === undefined) {
    Settings.set({'k😀': 'A😀B', boxed: new String('x')});
    files.writeFile(files.documentDirectoryURL + 'emoji.txt', 'A' + pair + 'B');
    console.log('logged A😀B and lone \uD83D');
    console.log('from the other tool ' + (Settings.get('fromTool') === pair));
    report('symbol get', function () { Settings.get(Symbol.for('k')); });
    report('symbol remove', function () { Settings.remove(Symbol('q')); });
    report('symbol writeFile', function () { files.writeFile(Symbol('u'), 'x'); });
    report('symbol value', function () { Settings.set({s: Symbol('v')}); });
    report('lone surrogate value', function () { Settings.set({lone: 'a\uD83D'}); });
    report('lone surrogate key', function () { Settings.set({'\uDE00': 1}); });
    report('lone surrogate file text', function () {
        files.writeFile(files.documentDirectoryURL + 'lone.txt', 'a\uDE00');
    });
} else {
    console.log('second run ' + (stored === 'A' + pair + 'B') + ' ' + stored.length + ' ' +
                (Settings.get('fromTool') === pair) + ' ' + Settings.get('boxed'));
}
AppRegistry.registerComponent('main', function () { return function () {}; });
)js";

TEST(TextEndToEndTest, CharactersBeyondTheBasicPlaneSurviveARelaunch) {
    const AppSandbox sandbox(kTextBundle);
    // The store as another tool leaves it, before the App's first launch.
    sandbox.writeStore({{"fromTool", Value(kEmoji)}});

    const AppRun first = sandbox.runUntilLogged({}, "[JS] lone surrogate file text");
    ASSERT_TRUE(first.exitedNormally()) << first.log;
    EXPECT_THAT(first.log, HasSubstr(std::string("[JS] logged A") + kEmoji + "B and lone " +
                                     kReplacementCharacter + "\n"));
    EXPECT_THAT(first.log, Not(HasSubstr(kHighSurrogateBytes)));
    EXPECT_THAT(first.log, HasSubstr("[JS] from the other tool true\n"));
    for (const char* refused :
         {"symbol get", "symbol remove", "symbol writeFile", "symbol value", "lone surrogate value",
          "lone surrogate key", "lone surrogate file text"}) {
        EXPECT_THAT(first.log, HasSubstr(std::string("[JS] ") + refused + " TypeError\n"));
    }
    EXPECT_EQ(readFile(sandbox.container() + "/Documents/emoji.txt"),
              std::string("\x41\xF0\x9F\x98\x80\x42"));
    EXPECT_FALSE(std::filesystem::exists(sandbox.container() + "/Documents/lone.txt"));

    // On disk, as any other reader of the store sees it.
    const auto stored = sandbox.storedDefaults();
    ASSERT_TRUE(stored);
    const NSDictionary& defaults = *stored;
    const auto text = [&](const std::string& key) -> std::optional<std::string> {
        const Value* value = valueForKey(defaults, key);
        const std::string* string = value ? value->asString() : nullptr;
        return string ? std::optional<std::string>(*string) : std::nullopt;
    };
    EXPECT_THAT(text(std::string("k") + kEmoji), Optional(std::string("A") + kEmoji + "B"));
    EXPECT_THAT(text("boxed"), Optional(std::string("x")));
    for (const char* refused : {"s", "lone"}) {
        EXPECT_EQ(valueForKey(defaults, refused), nullptr) << refused;
    }

    const AppRun second = sandbox.runUntilLogged({}, "[JS] second run");
    ASSERT_TRUE(second.exitedNormally()) << second.log;
    EXPECT_THAT(second.log, HasSubstr("[JS] second run true 4 true x\n"));
}

TEST(TextEndToEndTest, TheFatalLineShowsAnUncaughtErrorsTextIntact) {
    const AppSandbox sandbox("throw new Error('bad \xF0\x9F\x98\x80 and lone \\uDE00');");
    const AppRun run = sandbox.run({});
    EXPECT_TRUE(run.aborted()) << run.log;
    EXPECT_THAT(run.log, HasSubstr(std::string("Unhandled JS Exception: Error: bad ") + kEmoji +
                                   " and lone " + kReplacementCharacter));
}

} // namespace
