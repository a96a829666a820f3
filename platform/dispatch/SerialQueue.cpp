#include "platform/dispatch/SerialQueue.h"

namespace dispatch {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { work(); });
        }
    }
    changed_.notify_all();
}

void SerialQueue::sync(const std::function<void()>& task) {
    std::unique_lock lock(mutex_);
    // Wait for the queued async tasks too, so that sync keeps submission order.
    changed_.wait(lock, [this] { return !running_ && tasks_.empty(); });
    running_ = true;
    lock.unlock();
    task();
    lock.lock();
    running_ = false;
    lock.unlock();
    changed_.notify_all();
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == thread_.get_id();
}

void SerialQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] {
            return (!tasks_.empty() && !running_) || (stopping_ && tasks_.empty());
        });
        if (tasks_.empty()) {
            return;
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        running_ = true;
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

} // namespace dispatch
