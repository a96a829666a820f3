#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace dispatch {

// A queue that runs its tasks one at a time, in submission order. async tasks run on the
// queue's own thread, started on first use; sync runs a task on the calling thread, serialised
// with every other task of the queue. Submitting is safe from any thread, but sync from inside
// one of the queue's own tasks deadlocks, as on the platform. Destruction runs what is queued,
// then joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    void async(std::function<void()> task);
    void sync(const std::function<void()>& task);
    // True on the queue's own thread.
    bool isCurrent() const;

private:
    void work();

    const std::string label_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false; // a task (async or sync) is running
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace dispatch
