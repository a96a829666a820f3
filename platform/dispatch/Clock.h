#pragma once

#include <chrono>
#include <memory>

namespace dispatch {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// The monotonic clock behind dispatch times. Any thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

// The real monotonic clock.
class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// A clock that moves only when told to; for tests.
class ManualClock final : public Clock {
public:
    TimePoint now() const override { return now_; }
    void advance(Duration by) { now_ += by; }
    void advanceTo(TimePoint to) {
        if (to > now_) {
            now_ = to;
        }
    }

private:
    TimePoint now_{};
};

} // namespace dispatch
