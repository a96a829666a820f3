/*
 * Tests NSNotificationCenter's observers. addObserverForName returns a token whose release ends
 * the observation, and postNotificationName calls the matching observers on the posting thread. An
 * observer matches by name and, when it gave a sender, only posts from that same object.
 */
#include "platform/foundation/NSNotificationCenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;

// Equal values but distinct objects: the sender is told apart by address alone.
const char senderA = 0;
const char senderB = 0;

TEST(NSNotificationCenterTest, DeliversByNameAndSenderInObservationOrder) {
    NSNotificationCenter center;
    std::vector<std::string> seen;
    // A null sender observes the name whatever the sender.
    auto any = center.addObserverForName("link", nullptr, [&](const NSNotification& n) {
        seen.push_back("any:" + *valueForKey(n.userInfo, "url")->asString());
    });
    auto onlyA = center.addObserverForName("link", &senderA,
                                           [&](const NSNotification&) { seen.push_back("onlyA"); });
    auto other = center.addObserverForName("other", nullptr,
                                           [&](const NSNotification&) { seen.push_back("other"); });

    center.postNotificationName("link", &senderB, {{"url", Value("x:1")}});
    center.postNotificationName("link", &senderA, {{"url", Value("x:2")}});

    // The unrelated name never fires, and for the second post the observers run in the order they
    // were added.
    EXPECT_THAT(seen, ElementsAre("any:x:1", "any:x:2", "onlyA"));
}

TEST(NSNotificationCenterTest, ObservationEndsWithItsToken) {
    NSNotificationCenter center;
    int calls = 0;
    auto token = center.addObserverForName("n", nullptr, [&](const NSNotification&) { ++calls; });
    center.postNotificationName("n", nullptr);
    token.reset();
    center.postNotificationName("n", nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(NSNotificationCenterTest, ObserverMayStopObservingWhileBeingCalled) {
    NSNotificationCenter center;
    std::shared_ptr<void> token;
    int calls = 0;
    // The observer drops its own token mid-call. The second post must no longer reach it.
    token = center.addObserverForName("n", nullptr, [&](const NSNotification&) {
        ++calls;
        token.reset();
    });
    center.postNotificationName("n", nullptr);
    center.postNotificationName("n", nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(NSNotificationCenterTest, DeliversOnThePostingThread) {
    NSNotificationCenter center;
    std::thread::id deliveredOn;
    auto token = center.addObserverForName(
        "n", nullptr, [&](const NSNotification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id postedOn;
    std::thread poster([&] {
        postedOn = std::this_thread::get_id();
        center.postNotificationName("n", nullptr);
    });
    poster.join();
    // Delivery happens synchronously on the thread that posted, not on the thread that observed.
    EXPECT_EQ(deliveredOn, postedOn);
}

} // namespace
