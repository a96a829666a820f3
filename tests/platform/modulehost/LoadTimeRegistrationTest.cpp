/*
 * Tests registerSubscribersAndHandlers, which reads the subscriber and handler lists of the
 * provider found from the bundle info and installs them into process-wide state. The fixture swaps
 * the SubscriberManager's subscribers and the reactDelegateHandlers() list for empty ones, and
 * puts the saved values back when each test ends. Subscribers record their registration into a
 * shared vector, and the tests compare the dynamic types of the installed subscribers by their
 * typeid names. The last test checks that a listed class that is not a subscriber ends the process
 * with a message naming it.
 */
#include "platform/modulehost/LoadTimeRegistration.h"

#include "platform/modulehost/AppDelegateWrapper.h"
#include "platform/modulehost/ReactDelegateHandler.h"
#include "platform/modulehost/SubscriberManager.h"
#include "tests/platform/modulehost/ScriptedProvider.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <typeinfo>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// Filled by subscriberDidRegister in the order the subscribers receive that hook, and cleared by
// each fixture.
std::vector<std::string> registrationOrder;

// Each N gives a distinct type and a runtime class named "Subscriber" followed by N, so order
// checks can tell the instances apart.
template <int N> class NumberedSubscriber : public modulehost::BaseAppDelegateSubscriber {
public:
    static const runtime::Class& classObject() {
        static const runtime::Class cls = runtime::Class::of<NumberedSubscriber>(
            "Subscriber" + std::to_string(N), BaseAppDelegateSubscriber::classObject());
        return cls;
    }
    bool respondsToHook(modulehost::SubscriberHook hook) const override {
        // Only the registration hook is answered, so the test sees just that call.
        return hook == modulehost::SubscriberHook::SubscriberDidRegister;
    }
    void subscriberDidRegister() override {
        registrationOrder.push_back("Subscriber" + std::to_string(N));
    }
};

class TaggedHandler : public modulehost::ReactDelegateHandler {
public:
    explicit TaggedHandler(std::string tag) : tag(std::move(tag)) {}
    const std::string tag;
};

class LoadTimeRegistrationTest : public ::testing::Test {
protected:
    LoadTimeRegistrationTest()
        : savedSubscribers(modulehost::SubscriberManager::replaceSubscribersForTesting({})),
          savedHandlers(std::exchange(modulehost::reactDelegateHandlers(), {})) {
        // The vector is global and outlives each fixture, so it must be emptied here.
        registrationOrder.clear();
    }
    ~LoadTimeRegistrationTest() override {
        modulehost::SubscriberManager::replaceSubscribersForTesting(std::move(savedSubscribers));
        modulehost::reactDelegateHandlers() = std::move(savedHandlers);
    }

    static std::vector<std::string> subscriberTypes() {
        std::vector<std::string> types;
        for (const auto& subscriber : modulehost::SubscriberManager::subscribers()) {
            // typeid on the dereferenced polymorphic object gives its dynamic type, not the static
            // type of the pointer.
            types.push_back(typeid(*subscriber).name());
        }
        return types;
    }

    TestContainer container;
    const NSDictionary info = TestContainer::defaultInfo();
    std::vector<std::shared_ptr<modulehost::AppDelegateSubscriber>> savedSubscribers;
    std::vector<std::shared_ptr<modulehost::ReactDelegateHandler>> savedHandlers;
};

// The provider lists 2, 1, 3, so an unsorted order proves that list order is kept. The
// AppDelegateWrapper must come first, ahead of every listed subscriber, and no handlers are
// expected.
TEST_F(LoadTimeRegistrationTest, RegistersTheWrapperThenOneOfEachListedSubscriberInOrder) {
    const auto provider = RegisteredClass::provider(
        "ModuleListProvider", {.subscribers = {&NumberedSubscriber<2>::classObject(),
                                               &NumberedSubscriber<1>::classObject(),
                                               &NumberedSubscriber<3>::classObject()}});

    modulehost::registerSubscribersAndHandlers(&info);

    EXPECT_THAT(subscriberTypes(), ElementsAre(typeid(modulehost::AppDelegateWrapper).name(),
                                               typeid(NumberedSubscriber<2>).name(),
                                               typeid(NumberedSubscriber<1>).name(),
                                               typeid(NumberedSubscriber<3>).name()));
    EXPECT_THAT(registrationOrder, ElementsAre("Subscriber2", "Subscriber1", "Subscriber3"));
    EXPECT_THAT(modulehost::reactDelegateHandlers(), IsEmpty());
}

// With both classes registered, only the one under the bundle-name prefix counts.
// NumberedSubscriber<1> from the bare class must not appear.
TEST_F(LoadTimeRegistrationTest, ListsAreReadFromTheProviderThatTheBundleNameFinds) {
    const auto bare = RegisteredClass::provider(
        "ModuleListProvider", {.subscribers = {&NumberedSubscriber<1>::classObject()}});
    const auto prefixed = RegisteredClass::provider(
        "App.ModuleListProvider", {.subscribers = {&NumberedSubscriber<2>::classObject()}});

    modulehost::registerSubscribersAndHandlers(&info);

    EXPECT_THAT(subscriberTypes(), ElementsAre(typeid(modulehost::AppDelegateWrapper).name(),
                                               typeid(NumberedSubscriber<2>).name()));
}

TEST_F(LoadTimeRegistrationTest, CreatesOneHandlerPerListedHandlerClassInOrder) {
    const auto provider = RegisteredClass::provider(
        "ModuleListProvider",
        {.handlers = {{"first", [] { return std::make_shared<TaggedHandler>("first"); }},
                      {"second", [] { return std::make_shared<TaggedHandler>("second"); }}}});

    modulehost::registerSubscribersAndHandlers(&info);

    const auto& handlers = modulehost::reactDelegateHandlers();
    ASSERT_THAT(handlers, SizeIs(2));
    EXPECT_EQ(dynamic_cast<TaggedHandler&>(*handlers[0]).tag, "first");
    EXPECT_EQ(dynamic_cast<TaggedHandler&>(*handlers[1]).tag, "second");
}

// "AppModuleListProvider" has no dot, so it matches neither the prefixed nor the bare name. Only
// the wrapper is installed, no handler is made, and nothing is logged.
TEST_F(LoadTimeRegistrationTest, ProviderUnderAnotherNameLeavesTheWrapperAloneSilently) {
    const auto provider = RegisteredClass::provider(
        "AppModuleListProvider",
        {.subscribers = {&NumberedSubscriber<1>::classObject()},
         .handlers = {{"first", [] { return std::make_shared<TaggedHandler>("first"); }}}});

    modulehost::registerSubscribersAndHandlers(&info);

    EXPECT_THAT(subscriberTypes(), ElementsAre(typeid(modulehost::AppDelegateWrapper).name()));
    EXPECT_THAT(modulehost::reactDelegateHandlers(), IsEmpty());
    EXPECT_THAT(container.log().lines(), IsEmpty());
}

TEST_F(LoadTimeRegistrationTest, ListedClassThatIsNoSubscriberEndsTheProcess) {
    // The threadsafe style re-runs the test binary for the death check instead of forking the
    // current, possibly threaded, process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto provider = RegisteredClass::provider("ModuleListProvider",
                                                    {.subscribers = {&NSObject::classObject()}});

    EXPECT_DEATH(modulehost::registerSubscribersAndHandlers(&info),
                 "lists NSObject as an app delegate subscriber");
}

} // namespace
