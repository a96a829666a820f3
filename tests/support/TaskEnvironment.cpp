/*
 * Gives each test a fresh manual clock on the shared main queue, clearing the queue on both ends
 * so no task outlives its test.
 */
#include "tests/support/TaskEnvironment.h"

TaskEnvironment::TaskEnvironment() : clock_(std::make_shared<dispatch::ManualClock>()) {
    auto& queue = dispatch::MainQueue::shared();
    queue.removeAllForTesting();
    queue.setClockForTesting(clock_);
}

TaskEnvironment::~TaskEnvironment() {
    auto& queue = dispatch::MainQueue::shared();
    queue.removeAllForTesting();
    queue.setClockForTesting(nullptr);
}

void TaskEnvironment::fastForwardBy(dispatch::Duration d) {
    const auto target = clock_->now() + d;
    auto& queue = dispatch::MainQueue::shared();
    // Re-reads the next deadline on each pass, so tasks queued on the way that fall due by target
    // also run, each at its own time.
    for (auto next = queue.nextDeadline(); next && *next <= target; next = queue.nextDeadline()) {
        clock_->advanceTo(*next);
        queue.runDueTasks();
    }
    clock_->advanceTo(target);
    queue.runDueTasks();
}

std::size_t TaskEnvironment::pendingTaskCount() const {
    return dispatch::MainQueue::shared().pendingCountForTesting();
}
