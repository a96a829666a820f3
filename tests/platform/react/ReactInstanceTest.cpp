#include "platform/react/ReactInstance.h"

#include "platform/foundation/NSThread.h"
#include "platform/react/RCTLinkingManager.h"
#include "tests/platform/react/BusyEngine.h"
#include "tests/support/Signal.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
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
    Signal destroyed;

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
    ~ThreadRecordingEngine() override {
        log_->record();
        log_->destroyed.notify();
    }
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
    ASSERT_TRUE(log->destroyed.waitFor(kThreadWait));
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

// The engine cannot be interrupted: the instance lets go of a busy bundle instead of waiting.
TEST_F(ReactInstanceTest, DestructionLeavesABusyBundleToItsOwnThreadAndSkipsWhatWaits) {
    auto busy = std::make_shared<BusyBundle>();
    setJSEngineFactory(JSEngineFactory(
        [busy](const JSEngineContext&) { return std::make_unique<BusyEngine>(busy); }));
    auto instance = std::make_unique<ReactInstance>(bundle("x"));
    instance->start();
    ASSERT_TRUE(busy->busy.waitFor(kThreadWait));
    auto queuedWorkRan = std::make_shared<std::atomic<bool>>(false);
    instance->runOnJSThread([queuedWorkRan](JSEngine&) { *queuedWorkRan = true; });

    instance.reset();
    EXPECT_FALSE(busy->finished.raised()) << "the destruction waited for the bundle";

    busy->release.notify();
    ASSERT_TRUE(busy->destroyed.waitFor(kThreadWait));
    EXPECT_EQ(busy->destroyedOn, busy->evaluatedOn);
    EXPECT_NE(busy->destroyedOn, std::this_thread::get_id());
    EXPECT_FALSE(*queuedWorkRan);
}

// Only a destruction that finds the bundle running leaves a busy instance behind, and only until
// the bundle returns.
TEST_F(ReactInstanceTest, ADestroyedInstanceCountsAsBusyOnlyWhileItsBundleRuns) {
    auto busy = std::make_shared<BusyBundle>();
    auto idle = std::make_shared<BusyBundle>();
    idle->release.notify();
    setJSEngineFactory(JSEngineFactory(
        [busy, idle, made = std::make_shared<std::atomic<int>>(0)](const JSEngineContext&) {
            return std::make_unique<BusyEngine>(++*made == 1 ? idle : busy);
        }));
    auto idleInstance = std::make_unique<ReactInstance>(bundle("x"));
    idleInstance->start();
    idleInstance->waitUntilIdleForTesting();
    idleInstance.reset();
    EXPECT_EQ(ReactInstance::busyDestroyedInstances(), 0) << "an instance whose bundle returned";

    auto busyInstance = std::make_unique<ReactInstance>(bundle("x"));
    busyInstance->start();
    ASSERT_TRUE(busy->busy.waitFor(kThreadWait));
    EXPECT_EQ(ReactInstance::busyDestroyedInstances(), 0) << "before its destruction";
    busyInstance.reset();
    EXPECT_EQ(ReactInstance::busyDestroyedInstances(), 1);

    busy->release.notify();
    ASSERT_TRUE(busy->destroyed.waitFor(kThreadWait));
    EXPECT_EQ(ReactInstance::busyDestroyedInstances(), 0);
}

// What the busy bundle still does once its instance has gone counts for nothing: the thread
// tells that it was invalidated, an uncaught error is not fatal, and its work is dropped.
TEST_F(ReactInstanceTest, ABundleThatOutlivesItsInstanceEndsQuietly) {
    auto busy = std::make_shared<BusyBundle>();
    std::function<void(std::function<void()>)> runOnJSThread;
    setJSEngineFactory(JSEngineFactory([busy, &runOnJSThread](const JSEngineContext& context) {
        runOnJSThread = context.runOnJSThread;
        return std::make_unique<BusyEngine>(busy);
    }));
    bool invalidatedWhileBusy = true;
    bool invalidatedWhenReleased = false;
    busy->whenStarted = [&] { invalidatedWhileBusy = ReactInstance::isCurrentThreadInvalidated(); };
    busy->whenReleased = [&] {
        invalidatedWhenReleased = ReactInstance::isCurrentThreadInvalidated();
        throw JSError("Error: failed after the reload");
    };
    auto instance = std::make_unique<ReactInstance>(bundle("x"));
    instance->start();
    ASSERT_TRUE(busy->busy.waitFor(kThreadWait));

    instance.reset();
    auto lateWorkRan = std::make_shared<std::atomic<bool>>(false);
    runOnJSThread([lateWorkRan] { *lateWorkRan = true; });
    busy->release.notify();

    ASSERT_TRUE(busy->destroyed.waitFor(kThreadWait));
    EXPECT_FALSE(invalidatedWhileBusy);
    EXPECT_TRUE(invalidatedWhenReleased);
    EXPECT_FALSE(*lateWorkRan);
    EXPECT_FALSE(ReactInstance::isCurrentThreadInvalidated()) << "on the main thread";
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
