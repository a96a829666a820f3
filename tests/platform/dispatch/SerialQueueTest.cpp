#include "platform/dispatch/SerialQueue.h"

#include "tests/support/Signal.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

// A bound for waits on the queue's thread that only a fault reaches.
constexpr auto kWait = 10s;

// What the tasks did, from whichever thread they ran on.
struct TaskLog {
    std::mutex mutex;
    std::vector<std::string> entries;

    void add(std::string entry) {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return entries;
    }
};

TEST(SerialQueueTest, DestructionDoesNotWaitForTheRunningTaskAndTheQueuedOnesStillRun) {
    auto log = std::make_shared<TaskLog>();
    auto release = std::make_shared<Signal>();
    auto last = std::make_shared<Signal>();
    {
        dispatch::SerialQueue queue("busy");
        queue.async([log, release] {
            release->waitFor(kWait);
            log->add("busy task done");
        });
        queue.async([log, last] {
            log->add("queued task");
            last->notify();
        });
    }
    EXPECT_THAT(log->snapshot(), ::testing::IsEmpty()) << "the destruction waited for the task";

    release->notify();
    ASSERT_TRUE(last->waitFor(kWait));
    EXPECT_THAT(log->snapshot(), ElementsAre("busy task done", "queued task"));
}

// As when a task drops the last reference to the object that owns the queue.
TEST(SerialQueueTest, ATaskMayDestroyItsOwnQueue) {
    auto queue = std::make_shared<std::unique_ptr<dispatch::SerialQueue>>(
        std::make_unique<dispatch::SerialQueue>("owned"));
    auto done = std::make_shared<Signal>();
    auto wasCurrent = std::make_shared<bool>(false);
    (*queue)->async([queue, done, wasCurrent] {
        *wasCurrent = (*queue)->isCurrent();
        queue->reset();
        done->notify();
    });
    ASSERT_TRUE(done->waitFor(kWait));
    EXPECT_TRUE(*wasCurrent);
}

TEST(SerialQueueTest, SyncStaysUsableAfterItsTaskThrows) {
    dispatch::SerialQueue queue("throws");
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("task failed"); }), std::runtime_error);

    auto ran = std::make_shared<Signal>();
    queue.async([ran] { ran->notify(); });
    ASSERT_TRUE(ran->waitFor(kWait)) << "the queue stayed busy";
    bool syncRan = false;
    queue.sync([&syncRan] { syncRan = true; });
    EXPECT_TRUE(syncRan);
}

// Leaves the process no room for another thread. Root may start threads past the limit, so a
// root process first becomes the unprivileged user (the call fails harmlessly for any other).
void allowNoMoreThreads() {
    constexpr uid_t kNobody = 65534;
    (void)setuid(kNobody);
    const rlimit none{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_NPROC, &none), 0);
}

TEST(SerialQueueDeathTest, AThreadThatCannotStartIsAFatalErrorWithItsReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            allowNoMoreThreads();
            dispatch::SerialQueue queue("starved");
            queue.async([] {});
        },
        "Cannot start the thread of the queue \"starved\": Resource temporarily unavailable");
}

} // namespace
