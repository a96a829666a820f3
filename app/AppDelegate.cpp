/*
 * Builds and registers the delegate's class before main, starts the runtime at launch, and passes
 * URLs and continued user activities to the linking module and the subscribers. For a continued
 * activity, the restoration handler moves into one shared object. Each receiver gets its own
 * forwarding wrapper around that object, so either receiver may call it, and it lives while any
 * wrapper does.
 */
#include "app/AppDelegate.h"

#include "app/ReactNativeDelegate.h"
#include "platform/modulehost/SubscriberManager.h"
#include "platform/react/RCTDependencyProvider.h"
#include "platform/react/RCTLinkingManager.h"

// Made once, on the first call, as a function-local static; its parent is the module host's base
// delegate class.
const runtime::Class& AppDelegate::classObject() {
    static const runtime::Class cls =
        runtime::Class::of<AppDelegate>("AppDelegate", modulehost::AppDelegateBase::classObject());
    return cls;
}

// Runs during static initialisation, so the class is registered before main passes its name to
// UIApplicationMain.
[[gnu::init_priority(runtime::kClassRegistrationPriority)]] static const runtime::RegisterClass
    appDelegateRegistration(AppDelegate::classObject());

// Releases the window first and the factory last, the reverse of the order that implicit member
// destruction would use.
AppDelegate::~AppDelegate() {
    window_.reset();
    reactNativeDelegate_.reset();
    reactNativeFactory_.reset();
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(
    UIApplication& application, const std::optional<NSDictionary>& launchOptions) {
    // The delegate is made first because the factory is built from it; its dependency provider is
    // set afterwards, still before the start.
    auto delegate = std::make_shared<ReactNativeDelegate>();
    auto factory = std::make_shared<modulehost::ReactNativeFactory>(delegate);
    delegate->setDependencyProvider(std::make_shared<RCTAppDependencyProvider>());
    reactNativeDelegate_ = delegate;
    reactNativeFactory_ = factory;
    // Root views are made through the base class, so it needs the factory before the start.
    attachFactory(factory);

    // The window must be set before the start, which reads it back through window().
    setWindow(std::make_shared<UIWindow>(UIScreen::mainScreen().bounds()));
    reactNativeFactory_->startReactNativeWithModuleName("main", window(), std::nullopt,
                                                        launchOptions);

    // The subscribers hear of the launch only after the runtime has started, and their answer is
    // the launch's answer.
    return modulehost::SubscriberManager::applicationDidFinishLaunchingWithOptions(application,
                                                                                   launchOptions);
}

bool AppDelegate::applicationContinueUserActivityRestorationHandler(
    UIApplication& application, const NSUserActivity& activity,
    RestorationHandler restorationHandler) {
    const auto shared = std::make_shared<const RestorationHandler>(std::move(restorationHandler));
    const bool linking = RCTLinkingManager::applicationContinueUserActivityRestorationHandler(
        application, activity, forwardingRestorationHandler(shared));
    const bool subscribers =
        modulehost::SubscriberManager::applicationContinueUserActivityRestorationHandler(
            application, activity, forwardingRestorationHandler(shared));
    // Both answers are stored before the ||; folding the calls into one expression would stop
    // asking the subscribers once linking says yes.
    return linking || subscribers;
}

bool AppDelegate::applicationOpenURLOptions(UIApplication& application, const NSURL& url,
                                            const NSDictionary& options) {
    if (modulehost::SubscriberManager::applicationOpenURLOptions(application, url, options)) {
        return true;
    }
    return RCTLinkingManager::applicationOpenURLOptions(application, url, options);
}

RestorationHandler
forwardingRestorationHandler(const std::shared_ptr<const RestorationHandler>& restorationHandler) {
    return [restorationHandler](const std::optional<RestorableObjects>& objects) {
        (*restorationHandler)(objects);
    };
}
