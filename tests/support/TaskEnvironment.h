#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"

#include <memory>

// Drives the main queue on a manual clock: no test sleeps. Main thread only. Installs the
// clock on construction; drops pending tasks and restores the steady clock when it goes.
class TaskEnvironment {
public:
    TaskEnvironment();
    ~TaskEnvironment();
    TaskEnvironment(const TaskEnvironment&) = delete;
    TaskEnvironment& operator=(const TaskEnvironment&) = delete;

    // Moves time forward by d, running every task that comes due on the way, in deadline order.
    void fastForwardBy(dispatch::Duration d);
    // Moves time without running anything.
    void advanceClock(dispatch::Duration d) { clock_->advance(d); }
    // Runs what is due now.
    void runUntilIdle() { dispatch::MainQueue::shared().runDueTasks(); }
    std::size_t pendingTaskCount() const;
    dispatch::TimePoint now() const { return clock_->now(); }

private:
    std::shared_ptr<dispatch::ManualClock> clock_;
};
