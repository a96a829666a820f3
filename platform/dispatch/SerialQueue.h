#pragma once

#include <functional>
#include <memory>
#include <string>

namespace dispatch {

// A queue that runs its tasks one at a time, in submission order. async tasks run on the
// queue's own thread, started on first use; a thread that cannot be started ends the process
// with a fatal error. sync runs a task on the calling thread, serialised with every other task
// of the queue. Submitting is safe from any thread, but sync from inside one of the queue's own
// tasks deadlocks, as on the platform.
//
// Destruction never waits, as when the platform releases a queue: what is queued still runs on
// the queue's thread, which ends after the last task. So a task may destroy the queue that runs
// it (by dropping the last reference to the queue's owner), and a task that never ends holds up
// no one but the tasks queued after it.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    void async(std::function<void()> task);
    // An exception that task throws reaches the caller, and the queue goes on.
    void sync(const std::function<void()>& task);
    // True on the queue's own thread.
    bool isCurrent() const;

private:
    struct State;

    const std::string label_;
    // Shared with the queue's thread, which keeps it for as long as it runs.
    const std::shared_ptr<State> state_;
};

} // namespace dispatch
