/*
 * Checks ModuleListProvider, the class the module host finds by a fixed name and asks for module
 * classes, app delegate subscribers, delegate handlers and entitlements. The tests build modules
 * from those classes to read their names and compare separately made providers. They also register
 * modules into a ModuleRegistry and restart the runtime through the load notification, expecting
 * the names in kModuleNames order. FanOutOrderTest uses the call recorder to note which objects
 * each app delegate callback reaches, and in what order.
 */
#include "app/modules/ModuleListProvider.h"

#include "platform/foundation/CallRecorder.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/modulehost/AppContext.h"
#include "platform/modulehost/AppDelegateBase.h"
#include "platform/modulehost/AppDelegateWrapper.h"
#include "platform/modulehost/ModuleRegistry.h"
#include "platform/modulehost/ReactDelegateHandler.h"
#include "platform/modulehost/RuntimeModules.h"
#include "platform/modulehost/SubscriberManager.h"
#include "platform/packages/FileSystemBackgroundSubscriber.h"
#include "platform/packages/GoogleSignInURLSubscriber.h"
#include "platform/packages/LinkingSubscriber.h"
#include "platform/packages/NotificationsSubscriber.h"
#include "platform/packages/RouterSubscriber.h"
#include "platform/packages/SplashScreenSubscriber.h"
#include "platform/react/RuntimeRunner.h"
#include "tests/support/TestContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <typeindex>

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Expected module names in the exact order the provider lists them; the names are read from each
// created module's definition.
const std::vector<std::string> kModuleNames = {
    "Fetch",
    "AppleAuthentication",
    "Application",
    "Asset",
    "Video",
    "BlurView",
    "Clipboard",
    "Constants",
    "Crypto",
    "Device",
    "DocumentPicker",
    "FileSystem",
    "FileSystemLegacy",
    "FontLoader",
    "FontUtils",
    "Haptics",
    "Image",
    "ImagePicker",
    "KeepAwake",
    "LinearGradient",
    "Linking",
    "Localization",
    "Network",
    "Notifications.BackgroundTask",
    "Notifications.Badge",
    "Notifications.Categories",
    "Notifications.Emitter",
    "Notifications.Handler",
    "Notifications.Permissions",
    "Notifications.Presenter",
    "Notifications.PushToken",
    "Notifications.Scheduler",
    "Notifications.ServerRegistration",
    "Router.UserActivity",
    "Router.LinkPreview",
    "SecureStore",
    "Sharing",
    "Speech",
    "SplashScreen",
    "StoreReview",
    "SystemUI",
    "WebBrowser",
};

// Class objects the provider returns as app delegate subscribers, in order; the same six types
// follow the wrapper in the load-time list.
const std::vector<const runtime::Class*> kSubscriberClasses = {
    &packages::GoogleSignInURLSubscriber::classObject(),
    &packages::FileSystemBackgroundSubscriber::classObject(),
    &packages::LinkingSubscriber::classObject(),
    &packages::NotificationsSubscriber::classObject(),
    &packages::RouterSubscriber::classObject(),
    &packages::SplashScreenSubscriber::classObject(),
};

// typeid on the dereferenced subscriber yields the concrete class of each registered object, so
// the list can be checked type by type and in order.
std::vector<std::type_index>
typesOf(const std::vector<std::shared_ptr<modulehost::AppDelegateSubscriber>>& subscribers) {
    std::vector<std::type_index> types;
    for (const auto& subscriber : subscribers) {
        types.emplace_back(typeid(*subscriber));
    }
    return types;
}

// Runs first in its process (ctest runs each case alone), before any test touches the list.
TEST(LoadTimeRegistration, RegisteredTheWrapperThenTheSixSubscribersBeforeMain) {
    // The wrapper comes first, then the subscribers in the provider's order, and no delegate
    // handler is registered.
    EXPECT_THAT(typesOf(modulehost::SubscriberManager::subscribers()),
                ElementsAreArray(std::vector<std::type_index>{
                    typeid(modulehost::AppDelegateWrapper),
                    typeid(packages::GoogleSignInURLSubscriber),
                    typeid(packages::FileSystemBackgroundSubscriber),
                    typeid(packages::LinkingSubscriber),
                    typeid(packages::NotificationsSubscriber),
                    typeid(packages::RouterSubscriber),
                    typeid(packages::SplashScreenSubscriber),
                }));
    EXPECT_THAT(modulehost::reactDelegateHandlers(), IsEmpty());
}

class ModuleListProviderTest : public ::testing::Test {
protected:
    // Creates a module from each class with the given context and reads its definition's name, so
    // every listed module must construct with a bare AppContext.
    static std::vector<std::string>
    moduleNames(const std::vector<modulehost::ModuleClass>& classes,
                const std::shared_ptr<modulehost::AppContext>& context) {
        std::vector<std::string> names;
        for (const auto& cls : classes) {
            names.push_back(cls.create(context)->definition().name);
        }
        return names;
    }

    TestContainer container; // its Info.plist has CFBundleName "App"
};

// The class registered under kModuleProviderClassName must be this provider, and
// findModuleProvider must return an instance of it.
TEST_F(ModuleListProviderTest, IsWhatTheHostFindsUnderItsFixedName) {
    EXPECT_EQ(NSClassFromString(modulehost::kModuleProviderClassName),
              &ModuleListProvider::classObject());
    EXPECT_NE(dynamic_cast<ModuleListProvider*>(modulehost::findModuleProvider().get()), nullptr);
}

TEST_F(ModuleListProviderTest, AnswersTheFixedLists) {
    const auto context = std::make_shared<modulehost::AppContext>();
    const auto provider = modulehost::findModuleProvider();

    EXPECT_THAT(moduleNames(provider->moduleClasses(), context), ElementsAreArray(kModuleNames));
    EXPECT_THAT(provider->appDelegateSubscribers(), ElementsAreArray(kSubscriberClasses));
    EXPECT_THAT(provider->reactDelegateHandlers(), IsEmpty());
    // The entitlements equal a default-constructed value, which leaves a context without app
    // groups.
    EXPECT_EQ(provider->codeSignEntitlements(), modulehost::CodeSignEntitlements{});
    // Nothing may be logged while answering the lists or creating the modules.
    EXPECT_THAT(container.log().lines(), IsEmpty());
}

TEST_F(ModuleListProviderTest, InstancesMadeAtTheThreeReadsAnswerAlike) {
    // The host makes one provider per read: at load time, per app context, per registry.
    const auto atLoad = modulehost::findModuleProvider();
    const auto forContext = modulehost::findModuleProvider();
    const auto forRegistry = modulehost::findModuleProvider();

    // The two later providers are compared one list at a time with the first.
    for (const auto& provider : {forContext, forRegistry}) {
        EXPECT_EQ(provider->moduleClasses(), atLoad->moduleClasses());
        EXPECT_EQ(provider->appDelegateSubscribers(), atLoad->appDelegateSubscribers());
        EXPECT_THAT(provider->reactDelegateHandlers(), IsEmpty());
        EXPECT_EQ(provider->codeSignEntitlements(), atLoad->codeSignEntitlements());
    }
    // A second call on the same provider must return an equal list too.
    EXPECT_EQ(atLoad->moduleClasses(), atLoad->moduleClasses()) << "a second call differs";
}

TEST_F(ModuleListProviderTest, ContextHasNoGroupsAndRegistryHoldsTheModulesInListOrder) {
    // The lookup counts its calls and finds nothing; with no app groups in the entitlements it
    // must never be called.
    int containerLookups = 0;
    const auto context = std::make_shared<modulehost::AppContext>(
        [&containerLookups](const std::string&) -> std::optional<NSURL> {
            ++containerLookups;
            return std::nullopt;
        });
    modulehost::ModuleRegistry registry(context);

    // Builds one module per class the provider lists, each bound to context.
    registry.registerModulesFromProvider();

    EXPECT_EQ(context->entitlements().appGroups, std::nullopt);
    EXPECT_EQ(containerLookups, 0);
    std::vector<std::string> registered;
    for (const auto& module : registry.modules()) {
        registered.push_back(module->definition().name);
        // Every module shares the context the registry was built with.
        EXPECT_EQ(module->appContext(), context);
    }
    EXPECT_THAT(registered, ElementsAreArray(kModuleNames));
    EXPECT_THAT(container.log().lines(), IsEmpty());
}

TEST_F(ModuleListProviderTest, EveryRuntimeStartGetsAFreshRegistryOfTheListedModules) {
    // Posting the will-start-loading notification makes the host build a registry; the lambda
    // returns the one now current.
    const auto startRuntime = [] {
        NSNotificationCenter::defaultCenter().postNotificationName(
            RCTJavaScriptWillStartLoadingNotification, nullptr);
        return modulehost::currentModuleRegistry();
    };

    const auto* atLaunch = startRuntime();
    ASSERT_NE(atLaunch, nullptr);
    std::vector<std::string> registered;
    for (const auto& module : atLaunch->modules()) {
        registered.push_back(module->definition().name);
    }
    EXPECT_THAT(registered, ElementsAreArray(kModuleNames));

    // Taken before the reload, so it still refers to the launch-time module when compared with the
    // new registry's first one.
    const auto firstModule = atLaunch->modules().front();
    const auto* atReload = startRuntime();
    ASSERT_NE(atReload, nullptr);
    EXPECT_EQ(atReload->modules().size(), kModuleNames.size());
    // A different first module shows that the reload built new instances instead of reusing the
    // old ones.
    EXPECT_NE(atReload->modules().front(), firstModule);
}

// Every application callback reaches the host's wrapper first, then those of the six that
// take it, in list order.
class FanOutOrderTest : public ModuleListProviderTest {
protected:
    FanOutOrderTest() {
        // The recorder appends under the mutex, and takeCalls reads under the same lock.
        setCallRecorderForTesting([this](const RecordedCall& call) {
            std::lock_guard lock(mutex);
            calls.push_back(call.name);
        });
    }
    // Removes the recorder, whose lambda captures this, before the fixture is destroyed.
    ~FanOutOrderTest() override { setCallRecorderForTesting(nullptr); }

    std::vector<std::string> takeCalls() {
        std::lock_guard lock(mutex);
        // Returns the calls so far and leaves the list empty, so each case sees only its own
        // calls.
        return std::exchange(calls, {});
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    UIApplication application;
    modulehost::AppDelegateBase base;
};

TEST_F(FanOutOrderTest, ReachesTheWrapperThenTheSubscribersThatTakeTheCallback) {
    const NSUserActivity activity(NSUserActivityTypeBrowsingWeb);
    UIView rootView;
    // Each case fires one callback and lists the recorded calls in order. Only didFinishLaunching
    // is recorded by SubscriberManager itself, ahead of the wrapper. customizeRootView is called
    // on SubscriberManager directly and reaches the splash subscriber without the wrapper.
    // performFetch and the orientation query reach the wrapper alone.
    const struct {
        std::function<void()> fire;
        std::vector<std::string> reached;
    } cases[] = {
        {[&] { base.applicationDidFinishLaunchingWithOptions(application, std::nullopt); },
         {"SubscriberManager.didFinishLaunching", "AppDelegateWrapper.didFinishLaunching"}},
        {[&] { base.applicationOpenURLOptions(application, NSURL::URLWithString("app://x"), {}); },
         {"AppDelegateWrapper.openURL", "GoogleSignInURLSubscriber.openURL",
          "LinkingSubscriber.openURL"}},
        {[&] {
             base.applicationContinueUserActivityRestorationHandler(
                 application, activity, [](const std::optional<RestorableObjects>&) {});
         },
         {"AppDelegateWrapper.continueUserActivity", "LinkingSubscriber.continueUserActivity",
          "RouterSubscriber.continueUserActivity"}},
        {[&] {
             base.applicationHandleEventsForBackgroundURLSessionCompletionHandler(
                 application, "downloads", [] {});
         },
         {"AppDelegateWrapper.handleEventsForBackgroundURLSession",
          "FileSystemBackgroundSubscriber.handleEventsForBackgroundURLSession"}},
        {[&] {
             base.applicationDidRegisterForRemoteNotificationsWithDeviceToken(application,
                                                                              NSData{"token"});
         },
         {"AppDelegateWrapper.didRegisterForRemoteNotifications",
          "NotificationsSubscriber.didRegisterForRemoteNotifications"}},
        {[&] {
             base.applicationDidFailToRegisterForRemoteNotificationsWithError(application,
                                                                              NSError{});
         },
         {"AppDelegateWrapper.didFailToRegisterForRemoteNotifications",
          "NotificationsSubscriber.didFailToRegisterForRemoteNotifications"}},
        {[&] {
             base.applicationDidReceiveRemoteNotificationFetchCompletionHandler(
                 application, {}, [](UIBackgroundFetchResult) {});
         },
         {"AppDelegateWrapper.didReceiveRemoteNotification",
          "NotificationsSubscriber.didReceiveRemoteNotification"}},
        {[&] {
             base.applicationPerformFetchWithCompletionHandler(application,
                                                               [](UIBackgroundFetchResult) {});
         },
         {"AppDelegateWrapper.performFetch"}},
        {[&] { base.applicationSupportedInterfaceOrientationsForWindow(application, nullptr); },
         {"AppDelegateWrapper.supportedInterfaceOrientations"}},
        {[&] { modulehost::SubscriberManager::customizeRootView(rootView); },
         {"SplashScreenSubscriber.customizeRootView"}},
    };
    // All cases share one fixture; takeCalls clears the list between them, and the index in the
    // message names a failing case.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        cases[i].fire();
        EXPECT_THAT(takeCalls(), ElementsAreArray(cases[i].reached)) << "case " << i;
    }
}

// Each completion must run before its call returns, because completed is checked right after the
// three calls. Fetch and notification both report NoData, and the orientation query answers the
// full mask.
TEST_F(FanOutOrderTest, CombinedCompletionsComeBackAtOnce) {
    std::vector<std::string> completed;
    base.applicationPerformFetchWithCompletionHandler(application, [&](UIBackgroundFetchResult r) {
        completed.push_back(r == UIBackgroundFetchResult::NoData ? "fetch: no data" : "fetch: ?");
    });
    base.applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        application, {}, [&](UIBackgroundFetchResult r) {
            completed.push_back(r == UIBackgroundFetchResult::NoData ? "notification: no data"
                                                                     : "notification: ?");
        });
    base.applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        application, "downloads", [&] { completed.push_back("session"); });

    EXPECT_THAT(completed,
                ElementsAreArray({"fetch: no data", "notification: no data", "session"}));
    EXPECT_EQ(base.applicationSupportedInterfaceOrientationsForWindow(application, nullptr),
              UIInterfaceOrientationMaskAll);
}

} // namespace
