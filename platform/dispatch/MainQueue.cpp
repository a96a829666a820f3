/*
 * Keeps the main thread's tasks in a set ordered by deadline, then by submission sequence, guarded
 * by one mutex; a condition variable wakes run when a task is added or a stop is requested. Both
 * runDueTasks and run take the earliest due task under the lock and call it with the lock
 * released, so a task may submit more. A task is due once its deadline is not after the installed
 * clock's now.
 */
#include "platform/dispatch/MainQueue.h"

#include "platform/foundation/NSThread.h"

#include <cassert>

namespace dispatch {

MainQueue& MainQueue::shared() {
    static MainQueue queue;
    return queue;
}

MainQueue::MainQueue() : clock_(std::make_shared<SteadyClock>()) {}

TimePoint MainQueue::now() const {
    std::lock_guard lock(mutex_);
    return clock_->now();
}

void MainQueue::setClockForTesting(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock ? std::move(clock) : std::make_shared<SteadyClock>();
}

void MainQueue::async(Task task) {
    asyncAfter(now(), std::move(task));
}

void MainQueue::asyncAfter(TimePoint deadline, Task task) {
    {
        std::lock_guard lock(mutex_);
        // The rising sequence orders equal deadlines by submission; for example, two async calls
        // made at the same now run first-posted first.
        tasks_.insert(Entry{deadline, nextSequence_++, std::move(task)});
    }
    wake_.notify_one();
}

std::optional<Task> MainQueue::takeDueTask() {
    std::lock_guard lock(mutex_);
    return takeDueTaskLocked();
}

std::optional<Task> MainQueue::takeDueTaskLocked() {
    // Only the first entry is checked: it has the earliest deadline, so if it is not due, none is.
    if (tasks_.empty() || tasks_.begin()->deadline > clock_->now()) {
        return std::nullopt;
    }
    Task task = std::move(tasks_.begin()->task);
    tasks_.erase(tasks_.begin());
    return task;
}

std::size_t MainQueue::runDueTasks() {
    std::size_t ran = 0;
    while (auto task = takeDueTask()) {
        (*task)();
        ++ran;
    }
    return ran;
}

std::optional<TimePoint> MainQueue::nextDeadline() const {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) {
        return std::nullopt;
    }
    return tasks_.begin()->deadline;
}

std::size_t MainQueue::pendingCountForTesting() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

void MainQueue::removeAllForTesting() {
    // Declared before the lock, so the dropped tasks are destroyed after the lock is released and
    // their destructors may post.
    std::set<Entry> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(tasks_);
}

void MainQueue::run() {
    assert(NSThread::isMainThread() && "the main run loop runs on the main thread");
    std::unique_lock lock(mutex_);
    for (;;) {
        // Checked before every task: a stop is honoured even while due tasks keep coming.
        if (stopRequested_) {
            // Cleared so that a later run starts afresh.
            stopRequested_ = false;
            return;
        }
        if (auto task = takeDueTaskLocked()) {
            lock.unlock();
            (*task)();
            task.reset(); // what it holds goes without the lock: its destructors may post
            lock.lock();
        } else if (tasks_.empty()) {
            wake_.wait(lock);
        } else {
            // Wakes at the earliest deadline, or sooner on a new task or a stop, then checks
            // again.
            wake_.wait_until(lock, tasks_.begin()->deadline);
        }
    }
}

void MainQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_one();
}

TimePoint deadlineAfter(Duration delay) {
    return MainQueue::shared().now() + delay;
}

} // namespace dispatch
