#include "platform/dispatch/SerialQueue.h"

#include "platform/dispatch/DetachedThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace dispatch {

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    bool running = false;  // a task (async or sync) is running
    bool released = false; // the queue object is gone: the thread ends once nothing is queued
    std::optional<std::thread::id> thread;

    // The queue's thread.
    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] {
                return (!tasks.empty() && !running) || (released && tasks.empty());
            });
            if (tasks.empty()) {
                return;
            }
            auto task = std::move(tasks.front());
            tasks.pop_front();
            running = true;
            lock.unlock();
            task();
            task = nullptr; // what the task holds goes before the next one starts
            lock.lock();
            running = false;
            changed.notify_all();
        }
    }
};

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), state_(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
    }
    state_->changed.notify_all();
}

void SerialQueue::async(std::function<void()> task) {
    // A copy: once queued, the task may destroy this queue before the call returns.
    const auto state = state_;
    {
        std::lock_guard lock(state->mutex);
        state->tasks.push_back(std::move(task));
        if (!state->thread) {
            state->thread =
                startDetachedThread("the queue \"" + label_ + "\"", [state] { state->work(); });
        }
    }
    state->changed.notify_all();
}

void SerialQueue::sync(const std::function<void()>& task) {
    // A copy: the task may destroy this queue.
    const auto state = state_;
    std::unique_lock lock(state->mutex);
    // Wait for the queued async tasks too, so that sync keeps submission order.
    state->changed.wait(lock, [&state] { return !state->running && state->tasks.empty(); });
    state->running = true;
    lock.unlock();
    // Frees the queue however the task ends, a throw included.
    struct Finish {
        State& state;
        ~Finish() {
            {
                std::lock_guard lock(state.mutex);
                state.running = false;
            }
            state.changed.notify_all();
        }
    } finish{*state};
    task();
}

bool SerialQueue::isCurrent() const {
    std::lock_guard lock(state_->mutex);
    return state_->thread == std::this_thread::get_id();
}

} // namespace dispatch
