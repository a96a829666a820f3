// A whole launch, from the launch callback to the window being key and visible, on the
// built-in road and on the OTA road. The runtime's own threads keep going after the callback
// returns; their teardown is not timed.
#include "app/AppDelegate.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/modulehost/SubscriberManager.h"
#include "platform/react/JSEngine.h"
#include "tests/support/TaskEnvironment.h"
#include "tests/support/TestContainer.h"

#include <benchmark/benchmark.h>

namespace {

// Evaluation happens off the main thread after the launch; a no-op engine keeps the
// teardown short.
class IdleEngine final : public JSEngine {
public:
    void evaluateScript(std::string_view, const NSURL&) override {}
    void runApplication(const std::string&, const std::optional<NSDictionary>&) override {}
};

void launchOnce(benchmark::State& state, bool otaRoad) {
    TestContainer container;
    TaskEnvironment tasks;
    const auto savedFactory = currentJSEngineFactory();
    setJSEngineFactory([](const JSEngineContext&) { return std::make_unique<IdleEngine>(); });
    if (otaRoad) {
        container.writeFile("home/Documents/ota/active/index.bundle", "ota();");
        container.writeFile("home/Documents/ota/active/native-version.txt", "1.4.0");
    }
    auto& application = *UIApplication::sharedApplication();
    for (auto _ : state) {
        auto appDelegate = std::make_shared<AppDelegate>();
        application.setDelegate(appDelegate);
        const bool launched =
            appDelegate->applicationDidFinishLaunchingWithOptions(application, std::nullopt);
        benchmark::DoNotOptimize(launched);

        state.PauseTiming();
        if (!appDelegate->window()->isKeyWindow()) {
            state.SkipWithError("the window is not key after the launch");
        }
        application.setDelegate(nullptr);
        appDelegate.reset(); // joins the runtime's threads
        NSUserDefaults::standardUserDefaults()->setIntegerForKey(0, "ota_consecutive_crashes");
        dispatch::MainQueue::shared().removeAllForTesting();
        state.ResumeTiming();
    }
    setJSEngineFactory(savedFactory);
}

void BM_LaunchBuiltInBundle(benchmark::State& state) {
    launchOnce(state, false);
}
void BM_LaunchOTABundle(benchmark::State& state) {
    launchOnce(state, true);
}

BENCHMARK(BM_LaunchBuiltInBundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaunchOTABundle)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
