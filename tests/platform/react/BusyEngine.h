#pragma once

#include "platform/react/JSEngine.h"
#include "tests/support/Signal.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// A bound for waits on the instances' threads that only a fault reaches.
inline constexpr std::chrono::seconds kThreadWait{10};

// A bundle that stays busy in its evaluation until the test lets it go, as one that loops for a
// long time would; released beforehand, it returns at once. The engine raises the signals from
// its JavaScript thread.
struct BusyBundle {
    // A watchdog: a release that never comes (the fault under test) ends the busy spell, so
    // that the test fails instead of hanging.
    static constexpr std::chrono::seconds kLongestBusySpell{10};

    // Run on the JavaScript thread when the evaluation starts and when the busy spell is over.
    std::function<void()> whenStarted = [] {};
    std::function<void()> whenReleased = [] {};

    Signal busy;
    Signal release;
    Signal finished; // the evaluation returned
    Signal ranApplication;
    Signal destroyed;
    std::thread::id evaluatedOn;
    std::thread::id destroyedOn;
};

class BusyEngine final : public JSEngine {
public:
    explicit BusyEngine(std::shared_ptr<BusyBundle> bundle) : bundle_(std::move(bundle)) {}
    ~BusyEngine() override {
        bundle_->destroyedOn = std::this_thread::get_id();
        bundle_->destroyed.notify();
    }

    void evaluateScript(std::string_view, const NSURL&) override {
        bundle_->evaluatedOn = std::this_thread::get_id();
        bundle_->whenStarted();
        bundle_->busy.notify();
        bundle_->release.waitFor(BusyBundle::kLongestBusySpell);
        bundle_->finished.notify();
        bundle_->whenReleased();
    }
    void runApplication(const std::string&, const std::optional<NSDictionary>&) override {
        bundle_->ranApplication.notify();
    }

private:
    std::shared_ptr<BusyBundle> bundle_;
};
