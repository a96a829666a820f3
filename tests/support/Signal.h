#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A one-way flag that one thread raises and others wait for, with a bound, so that a fault
// fails the test instead of hanging it. What the raising thread wrote before notify() is
// visible to a thread whose wait succeeded. Any thread.
class Signal {
public:
    void notify() {
        {
            std::lock_guard lock(mutex_);
            raised_ = true;
        }
        changed_.notify_all();
    }

    // False when the timeout passed first.
    bool waitFor(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return raised_; });
    }

    bool raised() const {
        std::lock_guard lock(mutex_);
        return raised_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};
