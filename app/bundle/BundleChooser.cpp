/*
 * Picks the bundle at each request by checking, in order: the Documents folder, the OTA file, the
 * stamp against this build's version, and the crash counter. A failed check returns the built-in
 * bundle, and the stamp and crash checks also delete the whole OTA folder. The counter lives in
 * the standard user defaults. chooseBundleURL raises or clears it, and a delayed main-queue task
 * clears it once a run has lasted.
 */
#include "app/bundle/BundleChooser.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSUserDefaults.h"

#include <chrono>
#include <string>

namespace {

constexpr const char* kCrashCounterKey = "ota_consecutive_crashes";
// Compared with the count read at the start of a request. Picks that read 0, 1 and 2 write 1, 2
// and 3, so a fourth unconfirmed request reads 3 and trips.
constexpr std::int64_t kCrashLoopThreshold = 3;
constexpr auto kStableDelay = std::chrono::seconds(10);

constexpr const char* kOTAFolder = "ota/active";
constexpr const char* kOTABundle = "ota/active/index.bundle";
constexpr const char* kOTAStamp = "ota/active/native-version.txt";

std::optional<NSURL> builtInBundleURL() {
    return NSBundle::mainBundle()->URLForResourceWithExtension("main", "jsbundle");
}

bool hasNonEmptyFile(NSFileManager& files, const NSURL& url) {
    if (!files.fileExistsAtPath(url.path())) {
        return false;
    }
    const auto attributes = files.attributesOfItemAtPath(url.path());
    if (!attributes) {
        return false;
    }
    const Value* size = valueForKey(*attributes, NSFileSize);
    // A missing size entry, or one that is not an unsigned integer, counts as empty.
    const auto bytes = size ? size->unsignedIntegerValue() : std::nullopt;
    return bytes && *bytes > 0;
}

std::optional<std::string> readStamp(const NSURL& documents) {
    auto text = stringWithContentsOfURL(documents.URLByAppendingPathComponent(kOTAStamp));
    if (!text) {
        return std::nullopt;
    }
    return stringByTrimmingWhitespaceAndNewlines(*text);
}

std::optional<std::string> nativeVersion() {
    const Value* version =
        NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString");
    if (!version || !version->asString()) {
        return std::nullopt;
    }
    // Both sides are trimmed, so a stamp of "1.4.0\n" matches a version of "1.4.0".
    return stringByTrimmingWhitespaceAndNewlines(*version->asString());
}

// Runs on the main queue ten seconds after a pick; holds nothing but the key.
void scheduleCrashCounterReset() {
    dispatch::MainQueue::shared().asyncAfter(
        dispatch::deadlineAfter(kStableDelay), [key = std::string(kCrashCounterKey)] {
            NSUserDefaults::standardUserDefaults()->setIntegerForKey(0, key);
            NSLog("[OTA] App stable \u2014 crash counter reset");
        });
}

} // namespace

std::optional<NSURL> chooseBundleURL() {
    const auto defaults = NSUserDefaults::standardUserDefaults();
    const std::int64_t crashes = defaults->integerForKey(kCrashCounterKey);

    const auto files = NSFileManager::defaultManager();
    const auto documentDirectories = files->URLsForDirectoryInDomains(
        NSSearchPathDirectory::NSDocumentDirectory, NSSearchPathDomainMask::NSUserDomainMask);
    // With no Documents folder, the counter is neither read for a decision nor written.
    if (documentDirectories.empty()) {
        return builtInBundleURL();
    }
    const NSURL& documents = documentDirectories.front();
    const NSURL otaBundle = documents.URLByAppendingPathComponent(kOTABundle);
    if (!hasNonEmptyFile(*files, otaBundle)) {
        return builtInBundleURL();
    }

    const auto stamp = readStamp(documents);
    const auto version = nativeVersion();
    if (!stamp || !version || !isEqualToString(*stamp, *version)) {
        NSLog("[OTA] Active bundle stamp %@ does not match binary %@. Falling back.",
              stamp.value_or("(none)"), version.value_or("(unknown)"));
        // Deletes the stamp along with the bundle and leaves the counter as it is.
        files->removeItemAtURL(documents.URLByAppendingPathComponent(kOTAFolder));
        return builtInBundleURL();
    }

    if (crashes >= kCrashLoopThreshold) {
        NSLog("[OTA] Crash loop detected (%d crashes). Deleting OTA bundle.", crashes);
        files->removeItemAtURL(documents.URLByAppendingPathComponent(kOTAFolder));
        defaults->setIntegerForKey(0, kCrashCounterKey);
        return builtInBundleURL();
    }

    // Raised before the bundle runs, so a crash within the ten seconds leaves it raised for the
    // next launch.
    defaults->setIntegerForKey(crashes + 1, kCrashCounterKey);
    scheduleCrashCounterReset();
    return otaBundle;
}
