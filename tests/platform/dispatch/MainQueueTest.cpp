/*
 * Tests of the main queue, in two fixtures that both work on the one queue returned by shared().
 * MainQueueTest drives it by hand on TaskEnvironment's manual clock: runDueTasks runs what is due
 * at that clock's now, and fastForwardBy moves the clock and runs tasks on the way; tasks record
 * their names in ran so order can be checked. MainRunLoopTest empties the queue, sets its clock to
 * nullptr so run waits on the real steady clock, and relies on stops sent by tasks or other
 * threads. A watchdog thread stops the loop after 10 seconds, so a loop that never wakes fails the
 * test.
 */
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NSThread.h"

#include "tests/support/TaskEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Every test reaches the same queue through this, so tasks one test leaves behind are still queued
// for the next unless removed.
dispatch::MainQueue& queue() {
    return dispatch::MainQueue::shared();
}

// The main queue on a manual clock; every task records its name when it runs.
class MainQueueTest : public ::testing::Test {
protected:
    // The task writes into ran through this, so it must run or be dropped before the fixture goes
    // away.
    dispatch::Task record(std::string name) {
        return [this, name = std::move(name)] { ran.push_back(name); };
    }
    // The deadline is relative to the manual clock: with now at T, a 10ms delay is due at T+10ms.
    void postAfter(dispatch::Duration delay, std::string name) {
        queue().asyncAfter(tasks.now() + delay, record(std::move(name)));
    }

    TaskEnvironment tasks;
    std::vector<std::string> ran;
};

TEST_F(MainQueueTest, RunsTasksInDeadlineOrderAndNoneBeforeItsDeadline) {
    postAfter(30ms, "30ms");
    postAfter(10ms, "10ms first");
    postAfter(20ms, "20ms");
    postAfter(10ms, "10ms second");
    queue().async(record("now"));
    queue().asyncAfter(tasks.now() - 1s, record("past"));

    // The task posted one second in the past has the earliest deadline, so it is reported although
    // it was posted last.
    EXPECT_EQ(queue().nextDeadline(), tasks.now() - 1s);
    // Only tasks due at or before now run, and past runs before now because order is by deadline,
    // not by submission.
    EXPECT_EQ(queue().runDueTasks(), 2u);
    EXPECT_THAT(ran, ElementsAre("past", "now"));

    ran.clear();
    // One nanosecond short of the earliest 10ms deadline, so nothing is due and the next deadline
    // is exactly 1ns ahead.
    tasks.advanceClock(10ms - 1ns);
    EXPECT_EQ(queue().runDueTasks(), 0u);
    EXPECT_EQ(queue().nextDeadline(), tasks.now() + 1ns);

    // Everything is due now: one drain runs it all, earliest deadline first.
    tasks.advanceClock(1h);
    EXPECT_EQ(queue().runDueTasks(), 4u);
    EXPECT_THAT(ran, ElementsAre("10ms first", "10ms second", "20ms", "30ms"));
    // An empty queue answers no deadline at all.
    EXPECT_EQ(queue().nextDeadline(), std::nullopt);
}

TEST_F(MainQueueTest, EqualDeadlinesRunInSubmissionOrder) {
    std::vector<std::string> expectedNow;
    std::vector<std::string> expectedLater;
    // A hundred tasks share each of the two deadlines, so ties are checked many times over.
    for (int i = 0; i < 100; ++i) {
        postAfter(5s, "later " + std::to_string(i));
        queue().async(record("now " + std::to_string(i)));
        expectedLater.push_back("later " + std::to_string(i));
        expectedNow.push_back("now " + std::to_string(i));
    }
    EXPECT_EQ(queue().runDueTasks(), 100u);
    EXPECT_EQ(ran, expectedNow);
    ran.clear();
    // Unlike advanceClock, fastForwardBy also runs the tasks whose deadlines it passes.
    tasks.fastForwardBy(5s);
    EXPECT_EQ(ran, expectedLater);
}

TEST_F(MainQueueTest, FastForwardRunsEachTaskAtItsOwnTime) {
    std::vector<dispatch::TimePoint> times;
    const auto start = tasks.now();
    for (auto delay : {3s, 1s, 2s}) {
        // Posted out of order; each records the clock when it runs, which shows the clock stops at
        // each deadline rather than jumping to the end.
        queue().asyncAfter(start + delay, [&] { times.push_back(tasks.now()); });
    }
    // 2.5s passes the 1s and 2s deadlines only; the 3s task waits for the next step.
    tasks.fastForwardBy(2500ms);
    EXPECT_THAT(times, ElementsAre(start + 1s, start + 2s));
    tasks.fastForwardBy(1s);
    EXPECT_THAT(times, ElementsAre(start + 1s, start + 2s, start + 3s));
}

TEST_F(MainQueueTest, ATaskPostedForNowFromATaskRunsInTheSameDrain) {
    queue().async([&] {
        ran.push_back("outer");
        queue().async(record("inner now"));
        queue().asyncAfter(tasks.now() + 1ms, record("inner later"));
    });

    // The inner task due now is taken by the same drain and counted, giving 2; the one 1ms ahead
    // stays pending.
    EXPECT_EQ(queue().runDueTasks(), 2u);
    EXPECT_THAT(ran, ElementsAre("outer", "inner now"));
    EXPECT_EQ(tasks.pendingTaskCount(), 1u);
}

TEST_F(MainQueueTest, RunsTasksPostedFromOtherThreads) {
    constexpr int kThreads = 4;
    constexpr int kTasksEach = 100;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&seen, t] {
            for (int i = 0; i < kTasksEach; ++i) {
                queue().async([&seen, t, i] { seen[t].push_back(i); });
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }

    // The posters were joined first, so all 400 tasks are queued before the drain; threads
    // interleave, so only each thread's own order is checked.
    EXPECT_EQ(queue().runDueTasks(), static_cast<std::size_t>(kThreads * kTasksEach));
    for (const auto& fromOneThread : seen) {
        ASSERT_EQ(fromOneThread.size(), static_cast<std::size_t>(kTasksEach));
        EXPECT_TRUE(std::is_sorted(fromOneThread.begin(), fromOneThread.end()));
    }
}

TEST_F(MainQueueTest, ReleasesATaskOnceItRanOrWasDropped) {
    auto held = std::make_shared<int>(0);
    queue().async([held] {});
    queue().asyncAfter(tasks.now() + 1h, [held] {});
    // The local pointer plus the copy held by each of the two tasks.
    EXPECT_EQ(held.use_count(), 3);

    queue().runDueTasks();
    // The task that ran has released its copy; the one due in an hour still holds one.
    EXPECT_EQ(held.use_count(), 2);
    queue().removeAllForTesting();
    // Dropping the pending task without running it releases its copy too.
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(tasks.pendingTaskCount(), 0u);
}

TEST(MainThread, IsTheThreadThatStartedTheProcess) {
    EXPECT_TRUE(NSThread::isMainThread());
    bool onOther = true;
    // A thread started here is never the main thread, so onOther becomes false.
    std::thread([&] { onOther = NSThread::isMainThread(); }).join();
    EXPECT_FALSE(onOther);
}

// The run loop on the real steady clock. Nothing here sleeps: each test ends by a stop that a
// task or another thread sends. A watchdog stops a loop that never wakes, so that such a fault
// fails the test instead of hanging it.
class MainRunLoopTest : public ::testing::Test {
protected:
    MainRunLoopTest() {
        // Tasks from earlier tests are dropped and the real clock is restored before any test
        // calls run.
        queue().removeAllForTesting();
        queue().setClockForTesting(nullptr);
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            // The predicate makes wait_for return false only on timeout, which is when the loop is
            // stopped and the failure recorded.
            if (!finished_.wait_for(lock, 10s, [this] { return done_; })) {
                timedOut_ = true;
                queue().stop();
            }
        });
    }
    void TearDown() override {
        {
            // Set under the mutex so the watchdog cannot check the flag and then miss the
            // notification.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        finished_.notify_one();
        watchdog_.join();
        EXPECT_FALSE(timedOut_) << "the run loop did not wake up";
        // Drops what a test left queued, such as the 30-second task, so it cannot run in a later
        // test.
        queue().removeAllForTesting();
    }

private:
    std::thread watchdog_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool timedOut_ = false;
};

TEST_F(MainRunLoopTest, StopFromATaskEndsRunRightAfterThatTask) {
    std::vector<int> ran;
    queue().async([&] { ran.push_back(1); });
    queue().async([&] { queue().stop(); });
    queue().async([&] { ran.push_back(3); }); // already due, but the stop comes first
    // run returns right after the stopping task; the third task stays queued.
    queue().run();
    EXPECT_THAT(ran, ElementsAre(1));

    // The stop was used up: a second run needs its own, and finds what was left.
    queue().async([&] {
        ran.push_back(4);
        queue().stop();
    });
    // Task 3, still queued, runs first, then task 4, which sends the stop.
    queue().run();
    EXPECT_THAT(ran, ElementsAre(1, 3, 4));
}

// A signal or a deadline ends the loop on time even while tasks keep coming due.
TEST_F(MainRunLoopTest, AStopEndsRunWhileDueTasksKeepComing) {
    std::atomic<bool> stopSent = false;
    int startedAfterTheStop = 0;
    // Each run posts itself again, so a due task is always waiting; it counts the runs that began
    // after stopSent was set.
    std::function<void()> again = [&] {
        if (stopSent) {
            ++startedAfterTheStop;
        }
        // Bounded, so that a loop that ignores the stop ends the test anyway.
        if (startedAfterTheStop < 100) {
            queue().async(again);
        }
    };
    std::thread stopper;
    queue().async([&] {
        stopper = std::thread([&] {
            queue().stop();
            stopSent = true;
        });
    });
    queue().async(again);
    queue().run();
    // stopper is assigned by a task on the loop, so it can be joined only once run has returned.
    stopper.join();
    // At most the task that ran when the stop came saw it.
    EXPECT_LE(startedAfterTheStop, 1);
}

TEST_F(MainRunLoopTest, StopFromAnotherThreadEndsRun) {
    std::thread stopper;
    queue().async([&] { stopper = std::thread([] { queue().stop(); }); });
    queue().run();
    stopper.join();
}

TEST_F(MainRunLoopTest, WakesForATaskPostedFromAnotherThread) {
    std::atomic<bool> ranOnMain = false;
    std::thread poster;
    queue().async([&] {
        poster = std::thread([&] {
            queue().async([&] {
                // True only if run executes tasks posted from other threads on the main thread.
                ranOnMain = NSThread::isMainThread();
                queue().stop();
            });
        });
    });
    queue().run();
    poster.join();
    EXPECT_TRUE(ranOnMain);
}

TEST_F(MainRunLoopTest, WakesAtTheDeadlineOfADelayedTask) {
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ranAt{};
    queue().asyncAfter(dispatch::deadlineAfter(20ms), [&] {
        ranAt = std::chrono::steady_clock::now();
        queue().stop();
    });
    queue().run();
    // A delayed task never runs before its deadline, so at least 20ms have passed.
    EXPECT_GE(ranAt - start, 20ms);
}

TEST_F(MainRunLoopTest, AnEarlierDeadlinePostedWhileWaitingWakesTheLoopSooner) {
    bool lateRan = false;
    std::thread poster;
    queue().asyncAfter(dispatch::deadlineAfter(30s), [&] {
        lateRan = true;
        queue().stop();
    });
    queue().async([&] {
        // Posted while the loop waits for the 30-second task.
        poster = std::thread(
            [] { queue().asyncAfter(dispatch::deadlineAfter(5ms), [] { queue().stop(); }); });
    });
    queue().run();
    poster.join();
    EXPECT_FALSE(lateRan);
    // The 30-second task is still queued after the early stop.
    EXPECT_EQ(queue().pendingCountForTesting(), 1u);
}

} // namespace
