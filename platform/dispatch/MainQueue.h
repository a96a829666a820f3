#pragma once

#include "platform/dispatch/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace dispatch {

using Task = std::function<void()>;

// The main queue: tasks that run one at a time on the main thread, in deadline order, equal
// deadlines in submission order. Submitting is safe from any thread; running (run,
// runDueTasks) is for the main thread only. It also serves as the main run loop.
class MainQueue {
public:
    static MainQueue& shared();

    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // The queue's clock; tests install a ManualClock before anything is submitted.
    TimePoint now() const;
    void setClockForTesting(std::shared_ptr<Clock> clock);

    void async(Task task);
    // Runs task once, no earlier than deadline.
    void asyncAfter(TimePoint deadline, Task task);

    // Runs every task whose deadline has come, including those they submit for now.
    // Answers how many ran.
    std::size_t runDueTasks();
    std::optional<TimePoint> nextDeadline() const;
    std::size_t pendingCountForTesting() const;
    // Drops every pending task (test isolation).
    void removeAllForTesting();

    // The main run loop: runs tasks as they come due until stop() is called (any thread); it
    // returns once the task that runs when the stop comes is done, however many more are due.
    // Needs the steady clock.
    void run();
    void stop();

private:
    MainQueue();

    struct Entry {
        TimePoint deadline;
        std::uint64_t sequence;
        mutable Task task;
        bool operator<(const Entry& other) const {
            return deadline != other.deadline ? deadline < other.deadline
                                              : sequence < other.sequence;
        }
    };

    std::optional<Task> takeDueTask();
    // The same, with mutex_ held.
    std::optional<Task> takeDueTaskLocked();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Clock> clock_;
    std::set<Entry> tasks_;
    std::uint64_t nextSequence_ = 0;
    bool stopRequested_ = false;
};

// The deadline "now plus delay" on the main queue's clock.
TimePoint deadlineAfter(Duration delay);

} // namespace dispatch
