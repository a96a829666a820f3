#include "platform/react/ReactInstance.h"

#include "platform/foundation/NSThread.h"
#include "platform/react/RCTLinkingManager.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::SizeIs;

// Where each step of an engine's life ran.
struct ThreadLog {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    bool anyOnMainThread = false;

    void record() {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
        anyOnMainThread = anyOnMainThread || NSThread::isMainThread();
    }
};

class ThreadRecordingEngine final : public JSEngine {
public:
    explicit ThreadRecordingEngine(std::shared_ptr<ThreadLog> log) : log_(std::move(log)) {
        log_->record();
    }
    ~ThreadRecordingEngine() override { log_->record(); }
    void evaluateScript(std::string_view, const NSURL&) override { log_->record(); }
    void runApplication(const std::string&, const std::optional<NSDictionary>&) override {}

private:
    std::shared_ptr<ThreadLog> log_;
};

class ReactInstanceTest : public ::testing::Test {
protected:
    ~ReactInstanceTest() override { setJSEngineFactory(JSEngineFactory()); }

    NSURL bundle(std::string_view source) {
        container.writeFile("App.app/main.jsbundle", source);
        return NSURL::fileURLWithPath(container.builtInBundlePath());
    }

    TestContainer container;
};

TEST_F(ReactInstanceTest, TheEngineLivesAndWorksOnlyOnTheJavaScriptThread) {
    auto log = std::make_shared<ThreadLog>();
    setJSEngineFactory(JSEngineFactory(
        [log](const JSEngineContext&) { return std::make_unique<ThreadRecordingEngine>(log); }));
    {
        ReactInstance instance(bundle("x"));
        instance.start();
        instance.runOnJSThread([log](JSEngine&) { log->record(); });
        instance.waitUntilIdleForTesting();
    }
    // Made, evaluated, given work and destroyed: four steps on one thread that is not main.
    ASSERT_THAT(log->threads, SizeIs(4));
    EXPECT_THAT(log->threads, Each(log->threads.front()));
    EXPECT_FALSE(log->anyOnMainThread);
}

TEST_F(ReactInstanceTest, DuktapeRunsTheBundleByDefault) {
    ReactInstance instance(bundle("console.log('ran ' + NativeModules.SourceCode.scriptURL);"));
    instance.start();
    instance.waitUntilIdleForTesting();
    EXPECT_THAT(container.log().lines(),
                ElementsAre("[JS] ran file://" + container.builtInBundlePath()));
}

using ReactInstanceDeathTest = ReactInstanceTest;

TEST_F(ReactInstanceDeathTest, AnUncaughtErrorInALaterCallbackEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const NSURL url = bundle("Linking.addEventListener('url', function (event) {\n"
                             "    throw new Error('listener failed for ' + event.url);\n"
                             "});");
    EXPECT_DEATH(
        {
            ReactInstance instance(url);
            instance.start();
            instance.waitUntilIdleForTesting();
            RCTLinkingManager::applicationOpenURLOptions(*UIApplication::sharedApplication(),
                                                         NSURL::URLWithString("myapp://x"), {});
            instance.waitUntilIdleForTesting();
        },
        "Unhandled JS Exception: Error: listener failed for myapp://x\n    at");
}

} // namespace
