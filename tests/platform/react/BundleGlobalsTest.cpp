// The bundle's global API, driven through the Duktape engine on the test's thread, which plays
// the JavaScript thread. Work that the engine hands to "the JavaScript thread" waits in
// jsTasks until the test runs it.
#include "platform/react/DuktapeEngine.h"

#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/react/DuktapeValue.h"
#include "platform/react/JSReloadHandler.h"
#include "platform/react/RCTLinkingManager.h"
#include "platform/react/ReactInstance.h"
#include "tests/platform/react/BusyEngine.h"
#include "tests/support/Signal.h"
#include "tests/support/TestContainer.h"

#include <sys/types.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Optional;
using ::testing::StartsWith;

class BundleGlobalsTest : public ::testing::Test {
protected:
    // Tests that call it again replace engine, dropping the old one and its registrations; the new
    // one shares jsTasks, bundleURL and the container.
    std::unique_ptr<DuktapeEngine> makeEngine() {
        return std::make_unique<DuktapeEngine>(JSEngineContext{
            bundleURL, [this](std::function<void()> task) { jsTasks.push_back(std::move(task)); }});
    }

    // bundleURL is the source URL, so stack frames of evaluated code name it, as the error tests
    // check.
    void evaluate(std::string_view source) { engine->evaluateScript(source, bundleURL); }

    // The text of the JSError that f throws.
    static std::string jsErrorOf(const std::function<void()>& f) {
        // Other exception types propagate; '(no JSError)' makes a missing throw fail the
        // StartsWith match with a readable value.
        try {
            f();
        } catch (const JSError& error) {
            return error.what();
        }
        return "(no JSError)";
    }

    void runJSTasks() {
        // Each task is popped before it runs, so one that throws is already off the queue, and
        // tasks queued while running are run by this same loop.
        while (!jsTasks.empty()) {
            auto task = std::move(jsTasks.front());
            jsTasks.pop_front();
            task();
        }
    }

    void openURL(const std::string& url) {
        // Goes through the static open-URL handler on the shared application, not the engine, so
        // the event reaches the bundle only through what the engine observes.
        RCTLinkingManager::applicationOpenURLOptions(*UIApplication::sharedApplication(),
                                                     NSURL::URLWithString(url), {});
    }

    static std::string contents(const std::string& path) {
        // An unreadable file reads as '(unreadable)', which no expected content equals.
        return NSFileManager::defaultManager()->contentsAtPath(path).value_or("(unreadable)");
    }

    std::string documentsURL() const { return "file://" + container.documents() + "/"; }
    std::shared_ptr<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }

    TestContainer container;
    // The space in the folder name makes the scriptURL constant show its percent-encoding,
    // App%20Folder.
    const NSURL bundleURL = NSURL::fileURLWithPath(container.root() + "/App Folder/main.jsbundle");
    std::deque<std::function<void()>> jsTasks;
    // Declared last: makeEngine reads bundleURL and jsTasks, which are built before it.
    std::unique_ptr<DuktapeEngine> engine = makeEngine();
};

// One log line per console call, with a level prefix; arguments are joined by spaces, objects
// print as JSON, and text such as %d, %@ and a bare % comes out as written.
TEST_F(BundleGlobalsTest, ConsoleWritesOneSystemLogLinePerCall) {
    const struct {
        const char* source;
        const char* line;
    } cases[] = {
        {"console.log('text', 1, true, null, undefined)", "[JS] text 1 true null undefined"},
        {"console.info({a: [1, 'x']})", "[JS] {\"a\":[1,\"x\"]}"},
        {"console.debug('%d %@ 100%')", "[JS] %d %@ 100%"},
        {"console.warn('careful')", "[JS warn] careful"},
        {"console.error('failed')", "[JS error] failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // Cleared per row, so each row's check sees only its own line.
        container.log().clear();
        evaluate(c.source);
        EXPECT_THAT(container.log().lines(), ElementsAre(c.line));
    }
}

TEST_F(BundleGlobalsTest, ConsoleShowsTheStackOfAnError) {
    evaluate("function fail() { return new Error('bad'); }\nconsole.error(fail());");
    EXPECT_THAT(container.log().lines(),
                ElementsAre(StartsWith("[JS error] Error: bad\n[JS error]     at fail (" +
                                       bundleURL.absoluteString() + ":1)")));
}

// The script URL is percent-encoded, the documents URL ends with a slash, and the short version is
// the container's default 1.4.0.
TEST_F(BundleGlobalsTest, ConstantsDescribeTheRunningApplication) {
    evaluate("console.log(NativeModules.SourceCode.scriptURL);"
             "console.log(NativeModules.FileSystem.documentDirectoryURL);"
             "console.log(NativeModules.AppInfo.shortVersion);");
    EXPECT_THAT(container.log().lines(),
                ElementsAre("[JS] file://" + container.root() + "/App%20Folder/main.jsbundle",
                            "[JS] " + documentsURL(), "[JS] 1.4.0"));
}

// typeof of each name on the global object: AppRegistry, Linking, Settings, NativeModules and
// console are there; FileSystem, Application and reloadAppAsync are not, FileSystem being reached
// only through NativeModules.
TEST_F(BundleGlobalsTest, TopLevelHoldsOnlyWhatTheRuntimeExposesThere) {
    evaluate("var names = ['AppRegistry', 'Linking', 'Settings', 'NativeModules', 'console',"
             "             'FileSystem', 'Application', 'reloadAppAsync'];"
             "console.log(names.map(function (name) { return name + ':' + typeof this[name]; },"
             "                      this).join(' '));");
    EXPECT_THAT(container.log().lines(),
                ElementsAre("[JS] AppRegistry:object Linking:object Settings:object "
                            "NativeModules:object console:object FileSystem:undefined "
                            "Application:undefined reloadAppAsync:undefined"));
}

// registerComponent only stores the provider; runApplication calls it, then calls the component it
// answers with the properties, {} when none are given.
TEST_F(BundleGlobalsTest, RunApplicationCallsTheRegisteredComponentWithItsProperties) {
    evaluate("AppRegistry.registerComponent('main', function () {"
             "    return function (props) { console.log('main ' + JSON.stringify(props)); };"
             "});");
    EXPECT_THAT(container.log().lines(), IsEmpty()); // registering runs nothing

    engine->runApplication("main", std::nullopt);
    engine->runApplication("main", NSDictionary{{"id", Value(7)}});
    EXPECT_THAT(container.log().lines(), ElementsAre("[JS] main {}", "[JS] main {\"id\":7}"));
}

TEST_F(BundleGlobalsTest, RunApplicationFailuresAreJSErrors) {
    const struct {
        const char* name;
        const char* bundle;
        const char* error;
    } cases[] = {
        {"nothing registered", "AppRegistry.registerComponent('other', function () {});",
         "Error: \"main\" has not been registered"},
        {"provider without a component", "AppRegistry.registerComponent('main', function () {});",
         "TypeError: The component provider of \"main\" did not answer a function"},
        {"component that throws",
         "AppRegistry.registerComponent('main', function () {\n"
         "    return function App() { throw new RangeError('no room'); };\n"
         "});",
         "RangeError: no room\n    at App ("},
    };
    // A fresh engine per row, so a registration from an earlier row cannot satisfy 'main'.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine = makeEngine();
        evaluate(c.bundle);
        EXPECT_THAT(jsErrorOf([&] { engine->runApplication("main", std::nullopt); }),
                    StartsWith(c.error));
    }
}

TEST_F(BundleGlobalsTest, UncaughtErrorsAtEvaluationAreJSErrors) {
    const struct {
        const char* source;
        std::string error;
    } cases[] = {
        {"function f() {\n  throw new Error('boom');\n}\nf();",
         "Error: boom\n    at f (" + bundleURL.absoluteString() + ":2)"},
        {"var = 1;", "SyntaxError: "},
        {"throw 'just text';", "just text"},
        {"throw {toString: function () { throw new Error('again'); }};", "Error: again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_THAT(jsErrorOf([&] { evaluate(c.source); }), StartsWith(c.error));
    }
}

// With no key Settings.get answers every stored default as one object; with a key it answers that
// value, or undefined when the key is absent.
TEST_F(BundleGlobalsTest, SettingsGetReadsEveryStandardDefault) {
    defaults()->setIntegerForKey(2, "ota_consecutive_crashes");
    defaults()->setObjectForKey(Value("dark"), "theme");
    evaluate("var all = Settings.get();"
             "console.log(Object.keys(all).sort().join(), all.ota_consecutive_crashes);"
             "console.log(Settings.get('theme'), Settings.get('missing') === undefined);");
    EXPECT_THAT(container.log().lines(),
                ElementsAre("[JS] ota_consecutive_crashes,theme 2", "[JS] dark true"));
}

// One value of each property-list kind: integer, real, boolean, string, date, data from a
// Uint8Array, array and dictionary, nested.
TEST_F(BundleGlobalsTest, SettingsSetStoresPropertyListValuesOfEachKind) {
    evaluate("Settings.set({"
             "    count: 3, ratio: 1.5, on: true, name: 'caf\u00e9',"
             "    when: new Date(Date.UTC(2001, 0, 1, 0, 0, 1)),"
             "    bytes: new Uint8Array([0, 255]),"
             "    list: [1, 'x'], nested: {deep: [false]}"
             "});");
    container.reloadDefaults(); // what was written is on disk
    const NSDictionary expected{
        {"count", Value(3)},
        {"ratio", Value(1.5)},
        {"on", Value(true)},
        {"name", Value("caf\u00e9")},
        {"when", Value(NSDate{1})},
        {"bytes", Value(NSData{std::string("\0\xff", 2)})},
        {"list", Value(NSArray{Value(1), Value("x")})},
        {"nested", Value(NSDictionary{{"deep", Value(NSArray{Value(false)})}})},
    };
    // After the reload 3 stays an integer and 1.5 a real, the Date becomes an NSDate and the
    // Uint8Array an NSData of exactly two bytes, the zero included.
    EXPECT_EQ(defaults()->dictionaryRepresentation(), expected);

    // And back: each kind reads as what the bundle stored.
    evaluate("var s = Settings.get();"
             "console.log(s.when.getTime(), s.bytes instanceof Uint8Array, s.bytes[1],"
             "            JSON.stringify([s.count, s.ratio, s.on, s.name, s.list, s.nested]));");
    // Read back, getTime gives the same milliseconds Date.UTC built, the data is a Uint8Array
    // again, and the rest round-trips through JSON unchanged.
    EXPECT_THAT(container.log().lines(),
                ElementsAre("[JS] 978307201000 true 255 [3,1.5,true,\"caf\u00e9\",[1,\"x\"],"
                            "{\"deep\":[false]}]"));
}

// Each refusal names where the bad value sits, such as bad.inner[1] or bad.loop.bad.loop for the
// cycle, and a refused call stores nothing, not even the valid 'ok' entry.
TEST_F(BundleGlobalsTest, SettingsSetRefusesWhatCannotBeStoredAndWritesNothing) {
    const struct {
        const char* values;
        const char* error;
    } cases[] = {
        {"{ok: 1, bad: null}", "TypeError: Settings.set: bad is null"},
        {"{ok: 1, bad: function () {}}", "TypeError: Settings.set: bad is function"},
        {"{ok: 1, bad: {inner: [1, undefined]}}",
         "TypeError: Settings.set: bad.inner[1] is undefined"},
        {"[1, 2]", "TypeError: Settings.set: expects an object"},
        {"'text'", "TypeError: Settings.set: expects an object"},
        {"new Date()", "TypeError: Settings.set: expects an object"},
        {"{ok: 1, bad: new Date(NaN)}", "TypeError: Settings.set: bad is an invalid Date"},
        {"(function () { var o = {ok: 1}; o.bad = {loop: o}; return o; })()",
         "RangeError: Settings.set: bad.loop.bad.loop"},
        // Lone surrogates: no property list holds them; "ok" comes first in the store's order.
        {"{ok: 1, text: '\\uD800'}", "TypeError: Settings.set: "},
        {"{ok: 1, '\\uDC00': 1}", "TypeError: Settings.set: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        container.log().clear();
        // Caught inside the bundle and logged, so the check sees the message the bundle itself
        // would see.
        evaluate(std::string("try { Settings.set(") + c.values +
                 "); } catch (e) { console.log(String(e)); }");
        EXPECT_THAT(container.log().lines(),
                    ElementsAre(StartsWith(std::string("[JS] ") + c.error)));
        // Checked after each row, which also shows that no earlier row left a key behind.
        EXPECT_THAT(defaults()->dictionaryRepresentation(), IsEmpty());
    }
}

// A string inside depth arrays.
Value nestedArrays(int depth) {
    // Built from the inside out: depth 0 is the bare string, depth 2 is [["leaf"]].
    Value value("leaf");
    for (int i = 0; i < depth; ++i) {
        value = Value(NSArray{value});
    }
    return value;
}

// Makes nest(kind, n): a string inside n arrays or n objects; depthOf(v) counts them back.
constexpr const char* kNesting =
    "function nest(kind, n) {"
    "    var v = 'leaf';"
    "    for (var i = 0; i < n; i++) v = kind === 'array' ? [v] : {inner: v};"
    "    return v;"
    "}"
    "function depthOf(v) {"
    "    var d = 0;"
    "    for (; typeof v === 'object'; d++) v = Array.isArray(v) ? v[0] : v.inner;"
    "    return v === 'leaf' ? d : -1;"
    "}";

// The value of one stored key nests at most kMaxValueNesting - 1 deep: Settings.set's argument
// and Settings.get()'s answer add the outer object.
TEST_F(BundleGlobalsTest, SettingsNestingLimitHoldsForWritingAndReadingBack) {
    // The deepest one stored value may be; with kMaxValueNesting at 64, 63 arrays or objects
    // around the leaf fit and 64 do not.
    const std::string most = std::to_string(kMaxValueNesting - 1);
    // Arrays and objects count toward the same limit.
    for (const std::string kind : {"array", "object"}) {
        SCOPED_TRACE(kind);
        container.log().clear();
        // The refusal names the place; "(n steps)" stands for the "[0]" or ".inner" after "over".
        evaluate(std::string(kNesting) + "Settings.set({fits: nest('" + kind + "', " + most +
                 ")});"
                 "try { Settings.set({ok: 1, over: nest('" +
                 kind + "', " + most +
                 " + 1)}); }"
                 "catch (e) {"
                 "    console.log(String(e).replace(/(\\[0\\]|\\.inner)+/, function (steps) {"
                 "        return '(' + steps.match(/\\[0\\]|\\.inner/g).length + ' steps)';"
                 "    }));"
                 "}");
        // The refusal counts most steps after 'over', the outer argument object making the level
        // that reaches the limit.
        EXPECT_THAT(container.log().lines(),
                    ElementsAre("[JS] RangeError: Settings.set: over(" + most +
                                " steps) nests deeper than " + std::to_string(kMaxValueNesting) +
                                " levels of arrays and objects"));

        // Read back from the disk by a new engine: the whole answer and the one key.
        container.reloadDefaults();
        // Defaults reloaded and a new engine made, so the value comes from disk, not from anything
        // the previous engine kept.
        engine = makeEngine();
        container.log().clear();
        evaluate(std::string(kNesting) + "var all = Settings.get();"
                                         "console.log(Object.keys(all).join(), depthOf(all.fits),"
                                         "            depthOf(Settings.get('fits')));");
        // Both the whole answer and the single-key read hold fits at the full depth most.
        EXPECT_THAT(container.log().lines(), ElementsAre("[JS] fits " + most + " " + most));
        // Removed so the next kind starts from an empty store and Object.keys lists only 'fits'.
        defaults()->removeObjectForKey("fits");
    }
}

// A value that something else stored deeper than the bundle may: the other settings stay
// readable, launch after launch, and the bundle can learn about the value and remove it.
TEST_F(BundleGlobalsTest, SettingsStoredTooDeepElsewhereDoNotBreakTheOthers) {
    // aloneOnly is exactly kMaxValueNesting deep: too deep inside Settings.get()'s outer object,
    // so left out there, yet readable on its own. tooDeep is one level more and cannot be read
    // either way, though Settings.remove still deletes it.
    defaults()->setObjectForKey(nestedArrays(kMaxValueNesting), "aloneOnly");
    defaults()->setObjectForKey(nestedArrays(kMaxValueNesting + 1), "tooDeep");
    defaults()->setObjectForKey(Value("dark"), "theme");
    container.reloadDefaults();

    evaluate(std::string(kNesting) +
             "console.log(Object.keys(Settings.get()).join());"
             "console.log(depthOf(Settings.get('aloneOnly')));"
             "try { Settings.get('tooDeep'); } catch (e) { console.log(String(e)); }"
             "Settings.remove('tooDeep');"
             "console.log(Settings.get('tooDeep') === undefined);");
    const std::string most = std::to_string(kMaxValueNesting - 1);
    // The two 'leaves out' lines carry no [JS] prefix and come first, before any of the bundle's
    // own lines.
    EXPECT_THAT(
        container.log().lines(),
        ElementsAre("Settings.get() leaves out \"aloneOnly\": its value nests deeper than " + most +
                        " levels of arrays and objects",
                    "Settings.get() leaves out \"tooDeep\": its value nests deeper than " + most +
                        " levels of arrays and objects",
                    "[JS] theme", "[JS] " + std::to_string(kMaxValueNesting),
                    "[JS] RangeError: Settings.get: the value of \"tooDeep\" nests deeper than " +
                        std::to_string(kMaxValueNesting) +
                        " levels of arrays and objects and cannot be read",
                    "[JS] true"));
}

// The prelude copies values with its own built-ins: bundle code that replaced the prototypes'
// methods never runs while the native side reads the copy.
TEST_F(BundleGlobalsTest, SettingsSetRunsNoReplacedBuiltInOfTheBundle) {
    // trap replaces a prototype method with one that logs and adds a throwing getter; had
    // Settings.set called push, forEach or join of the bundle, a 'ran' line would show or the call
    // would throw. The final log line itself calls none of them.
    evaluate("function trap(name) {"
             "    return function (v) {"
             "        console.log(name + ' ran');"
             "        Object.defineProperty(this, this.length, {enumerable: true,"
             "            get: function () { console.log('getter ran'); throw new Error('trap'); }"
             "        });"
             "    };"
             "}"
             "Array.prototype.push = trap('push');"
             "Array.prototype.forEach = trap('forEach');"
             "Array.prototype.join = trap('join');"
             "Settings.set({list: [1, [2, 'x']], obj: {key: 'value'}});"
             "console.log('stored', 'nothing else');");
    EXPECT_THAT(container.log().lines(), ElementsAre("[JS] stored nothing else"));
    EXPECT_EQ(
        defaults()->dictionaryRepresentation(),
        (NSDictionary{{"list", Value(NSArray{Value(1), Value(NSArray{Value(2), Value("x")})})},
                      {"obj", Value(NSDictionary{{"key", Value("value")}})}}));
}

// A key that was never there is ignored, and one call can remove several keys.
TEST_F(BundleGlobalsTest, SettingsRemoveDeletesOneKeyOrSeveral) {
    defaults()->setIntegerForKey(3, "ota_consecutive_crashes");
    defaults()->setObjectForKey(Value("kept"), "other");
    defaults()->setObjectForKey(Value(1), "a");
    defaults()->setObjectForKey(Value(2), "b");
    evaluate("Settings.remove('ota_consecutive_crashes'); Settings.remove('never-there');"
             "Settings.remove('a', 'b');");
    EXPECT_EQ(defaults()->dictionaryRepresentation(), (NSDictionary{{"other", Value("kept")}}));
}

// Each call is one write of the store, however many keys it changes.
TEST_F(BundleGlobalsTest, SettingsCallsWriteTheStoreOncePerCall) {
    int writes = 0;
    // The writer counts each save and still writes the file, so the store keeps working normally.
    defaults()->setStoreWriterForTesting(
        [&writes](const std::string& path, std::string_view bytes, NSError* error) {
            ++writes;
            return writeFileAtomically(path, bytes, error);
        });
    evaluate("var values = {};"
             "for (var i = 0; i < 500; i++) values['key' + i] = i;"
             "Settings.set(values);");
    // 500 keys, one write.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(defaults()->dictionaryRepresentation().size(), 500u);

    evaluate("Settings.remove('key7', 'key8', 'key9');");
    EXPECT_EQ(writes, 2);
    container.reloadDefaults();
    EXPECT_EQ(defaults()->dictionaryRepresentation().size(), 497u);
    EXPECT_EQ(defaults()->objectForKey("key8"), std::nullopt);

    // A bad key among several removes none.
    evaluate("try { Settings.remove('key1', Symbol('k')); } catch (e) { console.log(String(e)); }");
    EXPECT_EQ(writes, 2);
    EXPECT_NE(defaults()->objectForKey("key1"), std::nullopt);
}

// When the store cannot be saved the call throws, and the bundle reads what is on disk.
TEST_F(BundleGlobalsTest, SettingsCallsThatCannotBeSavedThrowAndKeepNothing) {
    // Saved with the real writer first, so disk holds theme and size.
    evaluate("Settings.set({theme: 'dark', size: 3});");
    defaults()->setStoreWriterForTesting(
        [](const std::string& path, std::string_view, NSError* error) {
            // Every save from here on fails with an error that names the path.
            setError(error, "test", 28, "cannot write " + path + ": No space left on device");
            return false;
        });
    evaluate("try { Settings.set({theme: 'light', added: true}); }"
             "catch (e) { console.log(String(e)); }"
             "try { Settings.remove('size'); } catch (e) { console.log(String(e)); }"
             "console.log(JSON.stringify(Settings.get()));");
    // Both failed calls throw an Error naming the failed save; Settings.get then answers the
    // values on disk, not the refused theme, added or removal of size.
    EXPECT_THAT(container.log().lines(),
                ElementsAre(StartsWith("[JS] Error: Settings.set: the user defaults could not be "
                                       "saved: cannot write "),
                            StartsWith("[JS] Error: Settings.remove: the user defaults could not "
                                       "be saved: cannot write "),
                            "[JS] {\"size\":3,\"theme\":\"dark\"}"));
    const NSDictionary onDisk{{"size", Value(3)}, {"theme", Value("dark")}};
    EXPECT_EQ(defaults()->dictionaryRepresentation(), onDisk);
    container.reloadDefaults();
    EXPECT_EQ(defaults()->dictionaryRepresentation(), onDisk);
}

// Polls until pred holds, at most kThreadWait: for what another thread does.
bool eventually(const std::function<bool()>& pred) {
    // Gives up after kThreadWait and answers false, so a caller's ASSERT fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + kThreadWait;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// True while the thread sleeps: waits for a lock or a condition.
bool threadSleeps(pid_t thread) {
    // The per-thread stat file under /proc of this process; an unreadable file gives an empty line
    // and false.
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto name = stat.rfind(')'); // the state follows the name in parentheses
    // rfind finds the last ')', so a ')' inside the thread name cannot mislead; the state letter
    // sits two characters after it, past a space.
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'S';
}

// An engine that says when it is gone, so that the test ends after the run's thread is done.
class ObservedEngine final : public JSEngine {
public:
    ObservedEngine(std::unique_ptr<JSEngine> engine, std::shared_ptr<Signal> gone)
        : engine_(std::move(engine)), gone_(std::move(gone)) {}
    // The inner engine is destroyed first, so the signal fires only once it is wholly gone.
    ~ObservedEngine() override {
        engine_.reset();
        gone_->notify();
    }
    void evaluateScript(std::string_view source, const NSURL& sourceURL) override {
        engine_->evaluateScript(source, sourceURL);
    }
    void runApplication(const std::string& moduleName,
                        const std::optional<NSDictionary>& initialProperties) override {
        engine_->runApplication(moduleName, initialProperties);
    }

private:
    std::unique_ptr<JSEngine> engine_;
    std::shared_ptr<Signal> gone_;
};

// A Settings.set that is on its way when a reload replaces its run lands nothing: the run is
// checked again under the store's lock. The test holds the lock in a write of its own, lets the
// bundle's call pass its start and wait for the lock, replaces the run, then lets go.
TEST_F(BundleGlobalsTest, ASettingsCallOnItsWayWhenItsRunIsReplacedChangesNothing) {
    // holding fires when the test's own write is inside the store writer; release lets that write
    // finish.
    Signal holding;
    Signal release;
    defaults()->setStoreWriterForTesting(
        [&](const std::string& path, std::string_view bytes, NSError* error) {
            holding.notify();
            release.waitFor(kThreadWait);
            return writeFileAtomically(path, bytes, error);
        });
    std::thread holder([this] { defaults()->setIntegerForKey(1, "holder"); });
    // Goes on only once the holder is inside the writer, so the lock is taken before the bundle
    // starts.
    ASSERT_TRUE(holding.waitFor(kThreadWait));

    // The engine is made on the JavaScript thread: that is how the test knows the thread.
    std::atomic<pid_t> jsThread{0};
    const auto engineGone = std::make_shared<Signal>();
    // Wraps the current factory: records the thread that builds the engine, then wraps the engine
    // so that its destruction is signalled.
    setJSEngineFactory([&jsThread, engineGone,
                        duktape = currentJSEngineFactory()](const JSEngineContext& context) {
        jsThread = ::gettid();
        return std::make_unique<ObservedEngine>(duktape(context), engineGone);
    });
    // The bundle logs before Settings.set, which marks when it has reached the call, then logs
    // which way the call ended.
    container.writeFile("App.app/main.jsbundle",
                        "console.log('setting');"
                        "try { Settings.set({k0: 'old'}); console.log('set returned'); }"
                        "catch (e) { console.log('set threw: ' + e.message); }");
    auto instance =
        std::make_unique<ReactInstance>(NSURL::fileURLWithPath(container.builtInBundlePath()));
    // start runs the bundle on its own thread; the test only watches the log and that thread's
    // state.
    instance->start();
    const auto logged = [this](const std::string& line) {
        const auto lines = container.log().lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    ASSERT_TRUE(eventually([&] { return logged("[JS] setting"); }));
    // Past the log line the call cannot end while the lock is held: a sleeping thread waits
    // for the lock, past the call's start.
    ASSERT_TRUE(eventually([&] { return threadSleeps(jsThread); }));

    instance.reset(); // what a reload does to the run
    // Released only after the run was replaced, so the bundle's call gets the lock after the
    // reload and must find its run gone.
    release.notify();
    holder.join();
    // Waits for either outcome, so that a wrong one fails the checks below instead of timing out
    // here.
    ASSERT_TRUE(eventually([&] {
        return logged("[JS] set threw: this run of the bundle was replaced by a reload") ||
               logged("[JS] set returned");
    }));
    // Waits for the engine's end before the default factory comes back; the factory captured
    // jsThread by reference, and the run's thread must be done with it.
    ASSERT_TRUE(engineGone->waitFor(kThreadWait));
    setJSEngineFactory(JSEngineFactory());

    EXPECT_TRUE(logged("[JS] set threw: this run of the bundle was replaced by a reload"));
    // Neither memory nor disk holds k0.
    EXPECT_EQ(defaults()->objectForKey("k0"), std::nullopt);
    container.reloadDefaults();
    EXPECT_EQ(defaults()->objectForKey("k0"), std::nullopt);
}

TEST_F(BundleGlobalsTest, FileSystemFillsAndEmptiesTheOtaFolder) {
    // The ota tree is built with intermediates; deleteItem on ota then removes it whole.
    evaluate("var files = NativeModules.FileSystem;"
             "var ota = files.documentDirectoryURL + 'ota/active/';"
             "files.makeDirectory(ota, {intermediates: true});"
             "files.writeFile(ota + 'index.bundle', 'console.log(1);');"
             "files.writeFile(ota + 'native-version.txt', '1.4.0');");
    EXPECT_EQ(contents(container.documents() + "/ota/active/index.bundle"), "console.log(1);");
    EXPECT_EQ(contents(container.documents() + "/ota/active/native-version.txt"), "1.4.0");

    evaluate("var files = NativeModules.FileSystem;"
             "files.deleteItem(files.documentDirectoryURL + 'ota');");
    EXPECT_FALSE(std::filesystem::exists(container.documents() + "/ota"));
}

// A path outside the container is refused with an Error, a text that is not a string with a
// TypeError, and nothing appears at the outside path.
TEST_F(BundleGlobalsTest, FileSystemRefusalsAreErrorsForTheBundle) {
    evaluate("var files = NativeModules.FileSystem;"
             "try { files.writeFile('file:///etc/app-test', 'x'); }"
             "catch (e) { console.log(String(e)); }"
             "try { files.writeFile(files.documentDirectoryURL + 'a', 7); }"
             "catch (e) { console.log(String(e)); }");
    EXPECT_THAT(container.log().lines(),
                ElementsAre("[JS] Error: 'file:///etc/app-test' is outside the app's data "
                            "container",
                            "[JS] TypeError: NativeModules.FileSystem.writeFile: the text must be "
                            "a string"));
    EXPECT_FALSE(std::filesystem::exists("/etc/app-test"));
}

// The bundle's text can hold NUL bytes; the errors that native functions throw keep all of it.
TEST_F(BundleGlobalsTest, NativeErrorMessagesKeepTheirTextPastANulByte) {
    // The key holds a NUL in the middle; the length of 8 keeps the bytes after it.
    defaults()->setObjectForKey(nestedArrays(kMaxValueNesting + 1), std::string("deep\0key", 8));
    evaluate("var calls = ["
             "    function () { NativeModules.FileSystem.writeFile('file:///a\\u0000b', 'x'); },"
             "    function () { Settings.get('deep\\u0000key'); },"
             "];"
             "for (var i = 0; i < calls.length; i++) {"
             "    try { calls[i](); } catch (e) { console.log(JSON.stringify(e.message)); }"
             "}");
    EXPECT_THAT(container.log().lines(),
                ElementsAre("[JS] \"'file:///a\\u0000b' is not a well-formed file URL\"",
                            "[JS] \"Settings.get: the value of \\\"deep\\u0000key\\\" nests deeper "
                            "than 64 levels of arrays and objects and cannot be read\""));
}

// Two listeners each get every event in the order they were added; the event object holds only
// url.
TEST_F(BundleGlobalsTest, UrlEventsReachTheListenersOnTheJavaScriptThread) {
    evaluate("var a = Linking.addEventListener('url', function (e) { console.log('a ' + e.url); });"
             "var b = Linking.addEventListener('url', function (e) {"
             "    console.log('b ' + JSON.stringify(e));"
             "});");
    openURL("myapp://one");
    EXPECT_THAT(container.log().lines(), IsEmpty()); // not on the posting thread
    runJSTasks();
    EXPECT_THAT(container.log().lines(),
                ElementsAre("[JS] a myapp://one", "[JS] b {\"url\":\"myapp://one\"}"));

    // Removing a subscription twice takes away one listener, not two.
    container.log().clear();
    // The second remove of the same subscription does nothing more; b still listens.
    evaluate("a.remove(); a.remove();");
    openURL("myapp://two");
    runJSTasks();
    EXPECT_THAT(container.log().lines(), ElementsAre("[JS] b {\"url\":\"myapp://two\"}"));

    // With no listener left, the linking module stops observing: nothing reaches the thread.
    evaluate("b.remove();");
    openURL("myapp://three");
    EXPECT_TRUE(jsTasks.empty());
}

TEST_F(BundleGlobalsTest, AListenerThatThrowsMakesTheEventAJSError) {
    evaluate("Linking.addEventListener('url', function (e) { throw new Error('bad ' + e.url); });");
    openURL("myapp://x");
    // The listener's throw comes out of the queued task as a JSError with its stack.
    EXPECT_THAT(jsErrorOf([&] { runJSTasks(); }), StartsWith("Error: bad myapp://x\n    at"));
}

TEST_F(BundleGlobalsTest, AGoneEngineNoLongerObservesLinks) {
    evaluate("Linking.addEventListener('url', function () {});");
    // With the engine gone, a later open queues nothing, so the gone engine is never called back.
    engine.reset();
    openURL("myapp://after");
    EXPECT_TRUE(jsTasks.empty());
}

TEST_F(BundleGlobalsTest, LinkingOffersOnlyTheUrlEvent) {
    // An unknown event name throws a TypeError and registers nothing, so the later open queues no
    // task.
    evaluate("try { Linking.addEventListener('change', function () {}); }"
             "catch (e) { console.log(String(e)); }");
    EXPECT_THAT(container.log().lines(),
                ElementsAre(StartsWith("[JS] TypeError: Linking.addEventListener: unknown event")));
    openURL("myapp://x");
    EXPECT_TRUE(jsTasks.empty());
}

TEST_F(BundleGlobalsTest, ModuleHostReloadGoesToTheInstalledHandler) {
    std::vector<std::string> reasons;
    // The handler is taken away afterwards; with none installed, reload throws.
    setJSReloadHandler([&](const std::string& reason) { reasons.push_back(reason); });
    evaluate("var host = NativeModules.ModuleHost;"
             "console.log(host.reload('update installed') === undefined);"
             "host.reload();");
    setJSReloadHandler(nullptr);
    // reload answers undefined; a call without a reason passes the default text.
    EXPECT_THAT(reasons, ElementsAre("update installed", "Reload requested by the bundle"));

    evaluate("try { NativeModules.ModuleHost.reload('x'); } catch (e) { console.log(String(e)); }");
    EXPECT_THAT(container.log().lines(),
                ElementsAre("[JS] true", "[JS] Error: NativeModules.ModuleHost.reload: nothing in "
                                         "this process can reload"));
}

// U+1F600 as UTF-8, which the bundle's source, the store, files and the log hold; the engine
// holds it as the pair '\uD83D\uDE00'.
constexpr const char* kEmojiText = "\xF0\x9F\x98\x80";

TEST_F(BundleGlobalsTest, CharactersBeyondTheBasicPlaneReachTheStoreIntact) {
    // In the source as UTF-8 and as an escaped pair: the engine holds both alike.
    evaluate("Settings.set({'k\xF0\x9F\x98\x80': 'A\\uD83D\\uDE00B',"
             "              nested: {'\\uD83D\\uDE00': ['\xF0\x9F\x98\x80']}});");
    container.reloadDefaults();
    EXPECT_EQ(
        defaults()->dictionaryRepresentation(),
        (NSDictionary{
            {std::string("k") + kEmojiText, Value(std::string("A") + kEmojiText + "B")},
            {"nested", Value(NSDictionary{{kEmojiText, Value(NSArray{Value(kEmojiText)})}})}}));

    // A value that another tool stored, under a key that holds the character too.
    defaults()->setObjectForKey(Value(kEmojiText), kEmojiText);
    // v.length is 2 because the engine holds the character as two UTF-16 units; removing by the
    // escaped key finds the key stored as UTF-8.
    evaluate("var v = Settings.get('\\uD83D\\uDE00');"
             "console.log(v === '\\uD83D\\uDE00', v.length,"
             "            Settings.get('k\\uD83D\\uDE00') === 'A\\uD83D\\uDE00B',"
             "            Settings.get().nested['\\uD83D\\uDE00'][0] === '\\uD83D\\uDE00');"
             "Settings.remove('k\\uD83D\\uDE00');");
    EXPECT_THAT(container.log().lines(), ElementsAre("[JS] true 2 true true"));
    EXPECT_FALSE(defaults()->objectForKey(std::string("k") + kEmojiText));
}

TEST_F(BundleGlobalsTest, CharactersBeyondTheBasicPlaneCrossEveryOtherWayIntact) {
    std::vector<std::string> reasons;
    setJSReloadHandler([&](const std::string& reason) { reasons.push_back(reason); });
    // The character crosses folder and file names, file text, the console, an error message, a
    // reload reason, a URL event and a component name.
    evaluate("var files = NativeModules.FileSystem, pair = '\\uD83D\\uDE00';"
             "files.makeDirectory(files.documentDirectoryURL + pair, {});"
             "files.writeFile(files.documentDirectoryURL + pair + '/' + pair, 'A' + pair + 'B');"
             "console.log('A' + pair + 'B');"
             "try { files.writeFile('file:///' + pair, 'x'); }"
             "catch (e) { console.log(e.message.indexOf(pair) >= 0); }"
             "NativeModules.ModuleHost.reload(pair);"
             "Linking.addEventListener('url', function (e) { console.log(e.url === 'myapp://' + "
             "pair); });"
             "AppRegistry.registerComponent(pair, function () {"
             "    return function () { throw new Error('bad ' + pair); };"
             "});");
    setJSReloadHandler(nullptr);
    const std::string folder = container.documents() + "/" + kEmojiText;
    EXPECT_EQ(contents(folder + "/" + kEmojiText), std::string("A") + kEmojiText + "B");
    EXPECT_THAT(reasons, ElementsAre(kEmojiText));
    openURL(std::string("myapp://") + kEmojiText);
    runJSTasks();
    EXPECT_THAT(container.log().lines(),
                ElementsAre(std::string("[JS] A") + kEmojiText + "B", "[JS] true", "[JS] true"));
    // The component was registered under the escaped pair; runApplication with the UTF-8 name
    // finds it, and the error carries the character.
    EXPECT_THAT(jsErrorOf([&] { engine->runApplication(kEmojiText, std::nullopt); }),
                StartsWith(std::string("Error: bad ") + kEmojiText + "\n"));
}

TEST_F(BundleGlobalsTest, ConstantsCarryCharactersBeyondTheBasicPlane) {
    NSDictionary info = TestContainer::defaultInfo();
    info.insert_or_assign("CFBundleShortVersionString", Value(std::string("1.4.0-") + kEmojiText));
    container.setInfo(&info);
    // The engine is rebuilt after setInfo, so its constants come from the changed info.
    engine = makeEngine();
    evaluate("console.log(NativeModules.AppInfo.shortVersion === '1.4.0-\\uD83D\\uDE00');");
    EXPECT_THAT(container.log().lines(), ElementsAre("[JS] true"));
}

// What is only shown shows a lone surrogate as U+FFFD; an uncaught error's text too.
TEST_F(BundleGlobalsTest, LoneSurrogatesShowAsReplacementCharacters) {
    // Each lone half is replaced by one U+FFFD, and the text around it stays.
    evaluate("console.log('a\\uD83D', '\\uDE00b');");
    EXPECT_THAT(container.log().lines(), ElementsAre("[JS] a\xEF\xBF\xBD \xEF\xBF\xBD"
                                                     "b"));
    EXPECT_THAT(jsErrorOf([&] { evaluate("throw new Error('bad \\uD83D');"); }),
                StartsWith("Error: bad \xEF\xBF\xBD\n"));
}

// Where text is kept, half a character is refused and nothing is written.
TEST_F(BundleGlobalsTest, LoneSurrogatesAreRefusedWhereTextIsKept) {
    // Stored beforehand; it must stay the only key after every refused call.
    defaults()->setObjectForKey(Value("kept"), "other");
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"Settings.set({ok: 1, text: 'a\\uD83D'})",
         "TypeError: Settings.set: the value.text is not valid text: it holds a lone surrogate"},
        {"Settings.set({ok: 1, nested: {'\\uDE00': 1}})",
         "TypeError: Settings.set: the value.nested.? is a key that is not valid text"},
        {"Settings.get('\\uD83D')", "TypeError: Settings.get: the key is not valid text"},
        {"Settings.remove('\\uDE00')", "TypeError: Settings.remove: the key is not valid text"},
        {"files.writeFile(files.documentDirectoryURL + '\\uD83D', 'x')",
         "TypeError: NativeModules.FileSystem.writeFile: the URL is not valid text"},
        {"files.writeFile(files.documentDirectoryURL + 'a', 'x\\uDE00')",
         "TypeError: NativeModules.FileSystem.writeFile: the text is not valid text"},
        {"files.makeDirectory(files.documentDirectoryURL + '\\uD83D', {})",
         "TypeError: NativeModules.FileSystem.makeDirectory: the URL is not valid text"},
        {"files.deleteItem(files.documentDirectoryURL + '\\uD83D')",
         "TypeError: NativeModules.FileSystem.deleteItem: the URL is not valid text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        container.log().clear();
        evaluate(std::string("var files = NativeModules.FileSystem; try { ") + c.call +
                 "; } catch (e) { console.log(String(e).replace(/\\uFFFD/g, '?')); }");
        EXPECT_THAT(container.log().lines(),
                    ElementsAre(StartsWith(std::string("[JS] ") + c.error)));
    }
    container.reloadDefaults();
    EXPECT_EQ(defaults()->dictionaryRepresentation(), (NSDictionary{{"other", Value("kept")}}));
    // No refused file call made anything under Documents.
    EXPECT_TRUE(std::filesystem::is_empty(container.documents()));
}

// Symbols as keys, URLs, texts, values or object keys each throw a TypeError naming where they
// were; Symbol.for is refused like Symbol.
TEST_F(BundleGlobalsTest, SymbolsAreRefusedWhereAKeyOrTextIsRequired) {
    defaults()->setObjectForKey(Value("kept"), "k");
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"Settings.get(Symbol.for('k'))",
         "TypeError: Settings.get: the key must be a string, not a Symbol"},
        {"Settings.remove(Symbol('k'))",
         "TypeError: Settings.remove: the key must be a string, not a Symbol"},
        {"files.writeFile(Symbol('u'), 'x')",
         "TypeError: NativeModules.FileSystem.writeFile: the URL must be a string, not a Symbol"},
        {"files.writeFile(files.documentDirectoryURL + 'a', Symbol('t'))",
         "TypeError: NativeModules.FileSystem.writeFile: the text must be a string, not a Symbol"},
        {"Settings.set({ok: 1, v: Symbol('v')})", "TypeError: Settings.set: v is symbol"},
        {"var o = {ok: 1}; o[Symbol('k')] = 1; Settings.set(o)",
         "TypeError: Settings.set: the keys include a Symbol key"},
        {"var o = {}; o[Symbol.for('k')] = 1; Settings.set({ok: 1, nested: o})",
         "TypeError: Settings.set: nested has a Symbol key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        container.log().clear();
        evaluate(std::string("var files = NativeModules.FileSystem; try { ") + c.call +
                 "; } catch (e) { console.log(String(e)); }");
        EXPECT_THAT(container.log().lines(),
                    ElementsAre(StartsWith(std::string("[JS] ") + c.error)));
    }
    container.reloadDefaults();
    // Only the key stored beforehand is left, so no refused call wrote.
    EXPECT_EQ(defaults()->dictionaryRepresentation(), (NSDictionary{{"k", Value("kept")}}));
    EXPECT_TRUE(std::filesystem::is_empty(container.documents()));
}

// As JSON stores them: a String, Number or Boolean object is its primitive value. An object
// that only claims one of those classes stays an object.
TEST_F(BundleGlobalsTest, BoxedPrimitivesAreStoredAsTheirValue) {
    // claims has the toStringTag 'String' but is a plain object and is stored as {a: 1}; s keeps
    // 'x' although its valueOf was replaced, so the value comes from the box itself, not from
    // valueOf.
    evaluate("var claims = {a: 1};"
             "Object.defineProperty(claims, Symbol.toStringTag, {value: 'String'});"
             "var s = new String('x'); s.valueOf = function () { return 'replaced'; };"
             "Settings.set({s: s, n: new Number(5), b: new Boolean(false),"
             "              list: [new String('y')], claims: claims});");
    container.reloadDefaults();
    EXPECT_EQ(defaults()->dictionaryRepresentation(),
              (NSDictionary{{"s", Value("x")},
                            {"n", Value(5)},
                            {"b", Value(false)},
                            {"list", Value(NSArray{Value("y")})},
                            {"claims", Value(NSDictionary{{"a", Value(1)}})}}));
}

} // namespace
