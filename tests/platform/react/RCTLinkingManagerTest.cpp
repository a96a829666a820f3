#include "platform/react/RCTLinkingManager.h"

#include "platform/foundation/NSNotificationCenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RCTLinkingManagerTest : public ::testing::Test {
protected:
    std::vector<NSNotification> posted;
    std::shared_ptr<void> observation = NSNotificationCenter::defaultCenter().addObserverForName(
        RCTOpenURLNotification, nullptr, [this](const NSNotification& n) { posted.push_back(n); });
    UIApplication& application = *UIApplication::sharedApplication();
    bool handlerCalled = false;
    RestorationHandler handler = [this](const auto&) { handlerCalled = true; };
};

TEST_F(RCTLinkingManagerTest, OpenURLPostsTheAbsoluteURLAndAnswersYes) {
    EXPECT_TRUE(RCTLinkingManager::applicationOpenURLOptions(
        application, NSURL::URLWithString("myapp://open?id=7"), {{"k", Value(1)}}));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].object, RCTLinkingManager::notificationSender());
    EXPECT_EQ(posted[0].userInfo, (NSDictionary{{"url", Value("myapp://open?id=7")}}));
}

TEST_F(RCTLinkingManagerTest, UserActivityPostsOnlyAWebPageURL) {
    struct Case {
        const char* type;
        std::optional<NSURL> page;
        bool posts;
    };
    const Case cases[] = {
        {NSUserActivityTypeBrowsingWeb, NSURL::URLWithString("https://example.com/a"), true},
        {NSUserActivityTypeBrowsingWeb, std::nullopt, false},
        {"com.example.handoff", NSURL::URLWithString("https://example.com/b"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        posted.clear();
        const NSUserActivity activity(c.type, c.page);
        EXPECT_TRUE(RCTLinkingManager::applicationContinueUserActivityRestorationHandler(
            application, activity, handler));
        EXPECT_EQ(posted.size(), c.posts ? 1u : 0u);
        if (c.posts) {
            EXPECT_EQ(posted[0].userInfo, (NSDictionary{{"url", Value(c.page->absoluteString())}}));
        }
    }
    EXPECT_FALSE(handlerCalled);
}

TEST_F(RCTLinkingManagerTest, InstanceEmitsOnlyWhileSomethingListens) {
    std::vector<Value> events;
    RCTLinkingManager linking([&](const std::string& name, const Value& body) {
        EXPECT_EQ(name, "url");
        events.push_back(body);
    });
    const NSURL before = NSURL::URLWithString("myapp://before");
    const NSURL during = NSURL::URLWithString("myapp://during");
    const NSURL after = NSURL::URLWithString("myapp://after");

    RCTLinkingManager::applicationOpenURLOptions(application, before, {});
    linking.addListener("url");
    linking.addListener("url");
    linking.removeListeners(1); // one listener left
    RCTLinkingManager::applicationOpenURLOptions(application, during, {});
    linking.removeListeners(1);
    EXPECT_FALSE(linking.isObservingForTesting());
    RCTLinkingManager::applicationOpenURLOptions(application, after, {});

    EXPECT_THAT(events, ElementsAre(Value(NSDictionary{{"url", Value("myapp://during")}})));
}

TEST_F(RCTLinkingManagerTest, ListenersForOtherEventsDoNotStartObserving) {
    std::vector<Value> events;
    RCTLinkingManager linking(
        [&](const std::string&, const Value& body) { events.push_back(body); });
    linking.addListener("somethingElse");
    RCTLinkingManager::applicationOpenURLOptions(application, NSURL::URLWithString("a:b"), {});
    EXPECT_THAT(events, IsEmpty());
}

} // namespace
