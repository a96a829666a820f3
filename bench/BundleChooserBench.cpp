// One bundle-location request on each of its roads, with the number of file-system calls it
// makes. The design bounds a request to one existence test, one attribute read, one short read
// and at most one deletion; the counters show whether it keeps to that. A launch also reads the
// user defaults, which other keys can make large: the store-size runs load the store afresh
// for every request, beside a floor that does the same read and atomic write by hand.

#include "app/bundle/BundleChooser.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/BinaryPropertyList.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSUserDefaults.h"
#include "tests/support/TestContainer.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr const char* kCounterKey = "ota_consecutive_crashes";
const std::string kBundle = "home/Documents/ota/active/index.bundle";
const std::string kStamp = "home/Documents/ota/active/native-version.txt";

// Counts the calls that reach the file system through the default manager.
class CountingFileManager final : public NSFileManager {
public:
    std::int64_t directoryLookups = 0;
    std::int64_t existenceTests = 0;
    std::int64_t attributeReads = 0;
    std::int64_t contentReads = 0;
    std::int64_t removals = 0;

    std::vector<NSURL> URLsForDirectoryInDomains(NSSearchPathDirectory directory,
                                                 NSSearchPathDomainMask domains) override {
        ++directoryLookups;
        return NSFileManager::URLsForDirectoryInDomains(directory, domains);
    }
    bool fileExistsAtPath(const std::string& path) override {
        ++existenceTests;
        return NSFileManager::fileExistsAtPath(path);
    }
    std::optional<NSDictionary> attributesOfItemAtPath(const std::string& path,
                                                       NSError* error) override {
        ++attributeReads;
        return NSFileManager::attributesOfItemAtPath(path, error);
    }
    std::optional<std::string> contentsAtPath(const std::string& path, NSError* error) override {
        ++contentReads;
        return NSFileManager::contentsAtPath(path, error);
    }
    bool removeItemAtURL(const NSURL& url, NSError* error) override {
        ++removals;
        return NSFileManager::removeItemAtURL(url, error);
    }
};

// Log lines are dropped, so that a long run does not pile them up.
class DiscardingSink final : public LogSink {
public:
    void write(std::string_view) override {}
};

// A fresh container with the counting manager and a silent log installed.
class Setup {
public:
    Setup() : files_(std::make_shared<CountingFileManager>()) {
        NSFileManager::setDefaultManagerForTesting(files_);
        LogSink::setSharedForTesting(std::make_shared<DiscardingSink>());
        dispatch::MainQueue::shared().removeAllForTesting();
    }
    ~Setup() { dispatch::MainQueue::shared().removeAllForTesting(); }

    void installOTA(std::string_view stamp) const {
        container_.writeFile(kBundle, "globalThis.ota = true;\n");
        container_.writeFile(kStamp, stamp);
    }
    std::string otaPath() const { return container_.root() + "/" + kBundle; }
    std::string builtInPath() const { return container_.builtInBundlePath(); }
    std::string storePath() const {
        return container_.home() + "/Library/Preferences/dev.example.app.plist";
    }
    // The next request reads the store from disk, as the first one of a launch does.
    void dropDefaults() { container_.reloadDefaults(); }

    // Reports the calls per request; call once the loop is done.
    void report(benchmark::State& state) const {
        const auto perRequest = [](std::int64_t total) {
            return benchmark::Counter(static_cast<double>(total),
                                      benchmark::Counter::kAvgIterations);
        };
        state.counters["dirLookups"] = perRequest(files_->directoryLookups);
        state.counters["exists"] = perRequest(files_->existenceTests);
        state.counters["attrReads"] = perRequest(files_->attributeReads);
        state.counters["reads"] = perRequest(files_->contentReads);
        state.counters["removals"] = perRequest(files_->removals);
    }

private:
    TestContainer container_; // first: it resets the shared instances that follow
    std::shared_ptr<CountingFileManager> files_;
};

bool chose(const std::optional<NSURL>& url, const std::string& path) {
    return url && url->path() == path;
}

// No OTA bundle: the request stops at the existence test and takes the built-in bundle.
void BM_FallBack(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        auto url = chooseBundleURL();
        benchmark::DoNotOptimize(url);
        if (!chose(url, setup.builtInPath())) {
            state.SkipWithError("did not fall back to the built-in bundle");
            break;
        }
    }
    setup.report(state);
}
BENCHMARK(BM_FallBack);

// A fitting OTA bundle is picked: the counter write and the scheduled reset are part of it.
void BM_PickOTA(benchmark::State& state) {
    Setup setup;
    setup.installOTA("1.4.0\n");
    // Far below the crash-loop threshold, so that every pick in the run is a pick.
    NSUserDefaults::standardUserDefaults()->setIntegerForKey(
        std::numeric_limits<std::int64_t>::min() / 2, kCounterKey);
    for (auto _ : state) {
        auto url = chooseBundleURL();
        benchmark::DoNotOptimize(url);
        state.PauseTiming();
        dispatch::MainQueue::shared().removeAllForTesting(); // the pick's pending reset
        const bool picked = chose(url, setup.otaPath());
        state.ResumeTiming();
        if (!picked) {
            state.SkipWithError("did not pick the OTA bundle");
            break;
        }
    }
    setup.report(state);
}
BENCHMARK(BM_PickOTA);

// A stamp from another build: the line is logged and the whole OTA folder deleted.
void BM_StampMismatch(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        state.PauseTiming();
        setup.installOTA("1.3.9");
        state.ResumeTiming();
        auto url = chooseBundleURL();
        benchmark::DoNotOptimize(url);
        if (!chose(url, setup.builtInPath())) {
            state.SkipWithError("did not fall back on a stamp mismatch");
            break;
        }
    }
    setup.report(state);
}
BENCHMARK(BM_StampMismatch);

// The crash-loop guard trips on a fitting OTA bundle: line, deletion, counter back to 0.
void BM_CrashLoop(benchmark::State& state) {
    Setup setup;
    const auto defaults = NSUserDefaults::standardUserDefaults();
    for (auto _ : state) {
        state.PauseTiming();
        setup.installOTA("1.4.0");
        defaults->setIntegerForKey(3, kCounterKey);
        state.ResumeTiming();
        auto url = chooseBundleURL();
        benchmark::DoNotOptimize(url);
        if (!chose(url, setup.builtInPath()) || defaults->integerForKey(kCounterKey) != 0) {
            state.SkipWithError("the crash-loop guard did not trip");
            break;
        }
    }
    setup.report(state);
}
BENCHMARK(BM_CrashLoop);

// A store of other keys, about bytes large, with the counter far below the crash-loop threshold,
// written the way another tool would write it; answers its size.
std::size_t writeStoreOfOtherKeys(const std::string& path, std::int64_t bytes) {
    NSDictionary values{{kCounterKey, Value(std::numeric_limits<std::int64_t>::min() / 2)}};
    // About 64 bytes a key: its name, a text of 40 characters, their references and offsets.
    for (std::int64_t i = 0; i < bytes / 64; ++i) {
        values.emplace("other.key." + std::to_string(i),
                       Value("a value written by another tool, #" + std::to_string(i)));
    }
    const std::string data = binaryPropertyListData(values);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!writeFileAtomically(path, data)) {
        return 0;
    }
    return data.size();
}

void reportStore(benchmark::State& state, std::size_t bytes) {
    state.counters["storeBytes"] = static_cast<double>(bytes);
}

// A launch's request with a store of the given size: the store is loaded, the OTA bundle
// picked and the counter written.
void BM_PickOTAWithStore(benchmark::State& state) {
    Setup setup;
    setup.installOTA("1.4.0\n");
    const std::size_t bytes = writeStoreOfOtherKeys(setup.storePath(), state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        setup.dropDefaults(); // the store that the last request held goes with its process
        dispatch::MainQueue::shared().removeAllForTesting();
        state.ResumeTiming();
        auto url = chooseBundleURL();
        benchmark::DoNotOptimize(url);
        if (!chose(url, setup.otaPath())) {
            state.SkipWithError("did not pick the OTA bundle");
            break;
        }
    }
    reportStore(state, bytes);
}
BENCHMARK(BM_PickOTAWithStore)
    ->Arg(0)
    ->Arg(1 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

// A launch's request with a store of the given size and no OTA bundle: the store is loaded for
// the counter read, and nothing is written.
void BM_FallBackWithStore(benchmark::State& state) {
    Setup setup;
    const std::size_t bytes = writeStoreOfOtherKeys(setup.storePath(), state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        setup.dropDefaults();
        state.ResumeTiming();
        auto url = chooseBundleURL();
        benchmark::DoNotOptimize(url);
        if (!chose(url, setup.builtInPath())) {
            state.SkipWithError("did not fall back to the built-in bundle");
            break;
        }
    }
    reportStore(state, bytes);
}
BENCHMARK(BM_FallBackWithStore)
    ->Arg(0)
    ->Arg(1 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

// The floor under a pick's store work, by hand: read the file, parse it, raise the counter,
// serialise, write a temporary, flush it, rename it over the store and flush the folder.
bool raiseCounterByHand(const std::string& path) {
    std::string bytes;
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(in);
    auto store = valueFromBinaryPropertyList(bytes);
    if (!store || !store->asDictionary()) {
        return false;
    }
    auto values = std::get<NSDictionary>(std::move(*store).storage());
    auto& counter = values.at(kCounterKey);
    counter = Value(*counter.asInteger() + 1);
    const std::string data = binaryPropertyListData(values);

    const std::string temporary = path + ".floor";
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        return false;
    }
    const bool written =
        ::write(out, data.data(), data.size()) == static_cast<ssize_t>(data.size()) &&
        ::fsync(out) == 0;
    ::close(out);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        return false;
    }
    const int folder = ::open(std::filesystem::path(path).parent_path().c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
    return true;
}

void BM_PickFloorWithStore(benchmark::State& state) {
    Setup setup;
    const std::size_t bytes = writeStoreOfOtherKeys(setup.storePath(), state.range(0));
    for (auto _ : state) {
        if (!raiseCounterByHand(setup.storePath())) {
            state.SkipWithError("the store could not be read or written");
            break;
        }
    }
    reportStore(state, bytes);
}
BENCHMARK(BM_PickFloorWithStore)
    ->Arg(0)
    ->Arg(1 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
