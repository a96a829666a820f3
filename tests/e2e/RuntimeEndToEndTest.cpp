// The runtime in the real App: links reaching the bundle, and the fatal ends.
#include "tests/e2e/AppSandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kRegisterMain =
    "AppRegistry.registerComponent('main', function () { return function () {}; });\n";

// --open-url comes right after the launch, before any bundle can listen (on a device such a
// link is the launch URL); --open-url-after opens the same way once the bundle runs.
TEST(RuntimeEndToEndTest, OpenedURLReachesAListeningBundleExactlyOnce) {
    const AppSandbox sandbox(std::string("Linking.addEventListener('url', function (event) {\n"
                                         "    console.log('url event ' + event.url);\n"
                                         "});\n") +
                             kRegisterMain);
    // The reload replaces the runtime instance before the link comes: only the new one hears it.
    const AppRun run = sandbox.run(
        {"--reload-after", "0.2", "--open-url-after", "1=myapp://item/7", "--run-for", "2"});
    ASSERT_TRUE(run.exitedNormally()) << run.log;
    EXPECT_EQ(occurrences(run.log, "[JS] url event myapp://item/7\n"), 1u) << run.log;
}

TEST(RuntimeEndToEndTest, OpenedURLDoesNotReachABundleThatStoppedListening) {
    const AppSandbox sandbox(std::string("Linking.addEventListener('url', function (event) {\n"
                                         "    console.log('url event ' + event.url);\n"
                                         "}).remove();\n"
                                         "console.log('not listening');\n") +
                             kRegisterMain);
    const AppRun run = sandbox.run({"--open-url-after", "1=myapp://item/7", "--run-for", "2"});
    ASSERT_TRUE(run.exitedNormally()) << run.log;
    EXPECT_THAT(run.log, HasSubstr("[JS] not listening"));
    EXPECT_THAT(run.log, Not(HasSubstr("url event")));
}

TEST(RuntimeEndToEndTest, FatalEndsGiveTheirReason) {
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
        const AppSandbox sandbox(c.bundle);
        const std::string builtIn = sandbox.appFolder() + "/main.jsbundle";
        if (c.builtIn != BuiltIn::Text) {
            std::filesystem::remove(builtIn);
        }
        if (c.builtIn == BuiltIn::Folder) {
            std::filesystem::create_directory(builtIn);
        }
        const AppRun run = sandbox.run({"--run-for", "5"});
        EXPECT_TRUE(run.aborted()) << run.log;
        EXPECT_THAT(run.log, HasSubstr(c.reason));
    }
}

} // namespace
