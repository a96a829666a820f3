/*
 * Gives each package's native module a class of its own while all of them share one body: the
 * module's name is carried as a template argument, so each alias below is a separate
 * specialization of PackageModule. Each specialization takes the host Module's constructors
 * unchanged and answers a definition made from nothing but its name. Two aliases with the same
 * text would name the same type.
 */
#pragma once

#include "platform/modulehost/Module.h"

#include <algorithm>
#include <cstddef>

namespace packages {

// A module's name as a template argument, so that each module below is a class of its own.
template <std::size_t N> struct ModuleName {
    // Implicit and constexpr, so that a string literal can stand directly as the template argument
    // and N is deduced from it; N counts the terminating NUL, so "Fetch" gives N = 6 and chars
    // keeps the NUL.
    constexpr ModuleName(const char (&text)[N]) { std::copy_n(text, N, chars); }
    // Public, so that ModuleName is a structural type usable as a non-type template parameter;
    // specializations are told apart by the contents of this array.
    char chars[N];
};

// A package's native module as the module host sees it: made with the application context,
// it describes itself by its name. Any thread.
template <ModuleName Name> class PackageModule final : public modulehost::Module {
public:
    using Module::Module;
    // Name.chars ends with the NUL copied by the constructor, so it can be handed on as a complete
    // C string.
    modulehost::ModuleDefinition definition() const override { return {Name.chars}; }
};

using FetchModule = PackageModule<"Fetch">;
using AppleAuthenticationModule = PackageModule<"AppleAuthentication">; // with its button view
using ApplicationModule = PackageModule<"Application">;
using AssetModule = PackageModule<"Asset">;
using VideoViewModule = PackageModule<"Video">;
using BlurViewModule = PackageModule<"BlurView">;
using ClipboardModule = PackageModule<"Clipboard">; // with its paste-button view
using ConstantsModule = PackageModule<"Constants">;
using CryptoModule = PackageModule<"Crypto">;
using DeviceModule = PackageModule<"Device">;
using DocumentPickerModule = PackageModule<"DocumentPicker">;
using FileSystemModule = PackageModule<"FileSystem">;
using FileSystemLegacyModule = PackageModule<"FileSystemLegacy">;
using FontLoaderModule = PackageModule<"FontLoader">;
using FontUtilsModule = PackageModule<"FontUtils">;
using HapticsModule = PackageModule<"Haptics">;
using ImageViewModule = PackageModule<"Image">;
using ImagePickerModule = PackageModule<"ImagePicker">;
using KeepAwakeModule = PackageModule<"KeepAwake">;
using LinearGradientViewModule = PackageModule<"LinearGradient">;
using LinkingModule = PackageModule<"Linking">;
using LocalizationModule = PackageModule<"Localization">;
using NetworkModule = PackageModule<"Network">;
using NotificationsBackgroundTaskModule = PackageModule<"Notifications.BackgroundTask">;
using NotificationsBadgeModule = PackageModule<"Notifications.Badge">;
using NotificationsCategoriesModule = PackageModule<"Notifications.Categories">;
using NotificationsEmitterModule = PackageModule<"Notifications.Emitter">;
using NotificationsHandlerModule = PackageModule<"Notifications.Handler">;
using NotificationsPermissionsModule = PackageModule<"Notifications.Permissions">;
using NotificationsPresenterModule = PackageModule<"Notifications.Presenter">;
using NotificationsPushTokenModule = PackageModule<"Notifications.PushToken">;
using NotificationsSchedulerModule = PackageModule<"Notifications.Scheduler">;
using NotificationsServerRegistrationModule = PackageModule<"Notifications.ServerRegistration">;
using RouterUserActivityModule = PackageModule<"Router.UserActivity">;
using RouterLinkPreviewViewModule = PackageModule<"Router.LinkPreview">;
using SecureStoreModule = PackageModule<"SecureStore">;
using SharingModule = PackageModule<"Sharing">;
using SpeechModule = PackageModule<"Speech">;
using SplashScreenModule = PackageModule<"SplashScreen">;
using StoreReviewModule = PackageModule<"StoreReview">;
using SystemUIModule = PackageModule<"SystemUI">;
using WebBrowserModule = PackageModule<"WebBrowser">;

} // namespace packages
