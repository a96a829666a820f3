/*
 * Declares the class that the module host asks for its contents, and registers it under the host's
 * provider name before main. The answers are fixed lists in source order: module classes through
 * ModuleClass::of, and subscriber classes as pointers to their class objects. The answers also
 * include an empty runtime-delegate handler list and entitlements decoded from a fixed text.
 * Adding a module or a subscriber means adding one entry to the matching list.
 */
#include "app/modules/ModuleListProvider.h"

#include "platform/packages/FileSystemBackgroundSubscriber.h"
#include "platform/packages/GoogleSignInURLSubscriber.h"
#include "platform/packages/LinkingSubscriber.h"
#include "platform/packages/NotificationsSubscriber.h"
#include "platform/packages/PackageModules.h"
#include "platform/packages/RouterSubscriber.h"
#include "platform/packages/SplashScreenSubscriber.h"

using modulehost::ModuleClass;

// The runtime name comes from the host's constant, not from the C++ name. The class therefore
// answers to whatever name the host looks up, and renaming the C++ class changes nothing there.
const runtime::Class& ModuleListProvider::classObject() {
    static const runtime::Class cls =
        runtime::Class::of<ModuleListProvider>(std::string(modulehost::kModuleProviderClassName),
                                               modulehost::ModuleProvider::classObject());
    return cls;
}

// Static initialisation registers the class before main, and so before the host can look up its
// name.
[[gnu::init_priority(runtime::kClassRegistrationPriority)]] static const runtime::RegisterClass
    moduleListProviderRegistration(ModuleListProvider::classObject());

// The entries are returned in the order written; the packages namespace is opened only to keep the
// long list short.
std::vector<ModuleClass> ModuleListProvider::moduleClasses() const {
    using namespace packages;
    return {
        ModuleClass::of<FetchModule>(),
        ModuleClass::of<AppleAuthenticationModule>(),
        ModuleClass::of<ApplicationModule>(),
        ModuleClass::of<AssetModule>(),
        ModuleClass::of<VideoViewModule>(),
        ModuleClass::of<BlurViewModule>(),
        ModuleClass::of<ClipboardModule>(),
        ModuleClass::of<ConstantsModule>(),
        ModuleClass::of<CryptoModule>(),
        ModuleClass::of<DeviceModule>(),
        ModuleClass::of<DocumentPickerModule>(),
        ModuleClass::of<FileSystemModule>(),
        ModuleClass::of<FileSystemLegacyModule>(),
        ModuleClass::of<FontLoaderModule>(),
        ModuleClass::of<FontUtilsModule>(),
        ModuleClass::of<HapticsModule>(),
        ModuleClass::of<ImageViewModule>(),
        ModuleClass::of<ImagePickerModule>(),
        ModuleClass::of<KeepAwakeModule>(),
        ModuleClass::of<LinearGradientViewModule>(),
        ModuleClass::of<LinkingModule>(),
        ModuleClass::of<LocalizationModule>(),
        ModuleClass::of<NetworkModule>(),
        ModuleClass::of<NotificationsBackgroundTaskModule>(),
        ModuleClass::of<NotificationsBadgeModule>(),
        ModuleClass::of<NotificationsCategoriesModule>(),
        ModuleClass::of<NotificationsEmitterModule>(),
        ModuleClass::of<NotificationsHandlerModule>(),
        ModuleClass::of<NotificationsPermissionsModule>(),
        ModuleClass::of<NotificationsPresenterModule>(),
        ModuleClass::of<NotificationsPushTokenModule>(),
        ModuleClass::of<NotificationsSchedulerModule>(),
        ModuleClass::of<NotificationsServerRegistrationModule>(),
        ModuleClass::of<RouterUserActivityModule>(),
        ModuleClass::of<RouterLinkPreviewViewModule>(),
        ModuleClass::of<SecureStoreModule>(),
        ModuleClass::of<SharingModule>(),
        ModuleClass::of<SpeechModule>(),
        ModuleClass::of<SplashScreenModule>(),
        ModuleClass::of<StoreReviewModule>(),
        ModuleClass::of<SystemUIModule>(),
        ModuleClass::of<WebBrowserModule>(),
    };
}

// Lists classes, not instances, as pointers to each subscriber's class object, in the order
// written.
std::vector<const runtime::Class*> ModuleListProvider::appDelegateSubscribers() const {
    using namespace packages;
    return {
        &GoogleSignInURLSubscriber::classObject(), &FileSystemBackgroundSubscriber::classObject(),
        &LinkingSubscriber::classObject(),         &NotificationsSubscriber::classObject(),
        &RouterSubscriber::classObject(),          &SplashScreenSubscriber::classObject(),
    };
}

std::vector<modulehost::ReactDelegateHandlerEntry>
ModuleListProvider::reactDelegateHandlers() const {
    // No handlers, on every call.
    return {};
}

modulehost::CodeSignEntitlements ModuleListProvider::codeSignEntitlements() const {
    // The entitlements are decoded from the literal "{}" on each call, so any change belongs in
    // that text.
    return modulehost::decodeCodeSignEntitlements("{}");
}
