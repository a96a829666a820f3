/*
 * Builds a per-test home with Documents, and an app folder with a built-in bundle and Info.plist,
 * inside the scratch folder. It points the shared home, main bundle, defaults, file manager and
 * log sink at them, and the destructor resets each one and deletes the files. LogCapture keeps its
 * lines under a mutex.
 */
#include "tests/support/TestContainer.h"

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>

void LogCapture::write(std::string_view message) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(message);
}

// Returns a copy taken under the lock, so the caller can inspect it while other threads keep
// writing.
std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

NSDictionary TestContainer::defaultInfo() {
    return NSDictionary{
        {"CFBundleIdentifier", Value("dev.example.app")},
        {"CFBundleName", Value("App")},
        {"CFBundleShortVersionString", Value("1.4.0")},
    };
}

TestContainer::TestContainer(NSDictionary info) : log_(std::make_shared<LogCapture>()) {
    root_ = makeScratchSubfolder("container-");
    home_ = root_ + "/home";
    appFolder_ = root_ + "/App.app";
    std::filesystem::create_directories(home_ + "/Documents");
    std::filesystem::create_directories(appFolder_);
    writeFile("App.app/main.jsbundle", "// built-in bundle\n");
    setHomeDirectory(home_);
    setInfo(&info);
    // Drops the in-memory defaults and file manager, so nothing cached before this container is
    // reused.
    NSUserDefaults::setStandardUserDefaultsForTesting(nullptr);
    NSFileManager::setDefaultManagerForTesting(nullptr);
    LogSink::setSharedForTesting(log_);
}

TestContainer::~TestContainer() {
    LogSink::setSharedForTesting(nullptr);
    NSUserDefaults::setStandardUserDefaultsForTesting(nullptr);
    NSFileManager::setDefaultManagerForTesting(nullptr);
    NSBundle::setMainBundleForTesting(nullptr);
    setHomeDirectory("");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
}

void TestContainer::writeFile(const std::string& relativeToRoot, std::string_view bytes) const {
    const std::filesystem::path path = std::filesystem::path(root_) / relativeToRoot;
    std::filesystem::create_directories(path.parent_path());
    // trunc makes a second write to the same path replace the file, not extend it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TestContainer::installOTA() const {
    writeFile("home/Documents/ota/active/index.bundle", "ota();");
    // The version matches defaultInfo's CFBundleShortVersionString, 1.4.0.
    writeFile("home/Documents/ota/active/native-version.txt", "1.4.0\n");
}

std::int64_t TestContainer::crashCounter() const {
    return NSUserDefaults::standardUserDefaults()->integerForKey("ota_consecutive_crashes");
}

bool TestContainer::exists(const std::string& relativeToRoot) const {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts; a missing
    // path yields false through ec, not an exception.
    return std::filesystem::exists(
        std::filesystem::symlink_status(std::filesystem::path(root_) / relativeToRoot, ec));
}

void TestContainer::setInfo(const NSDictionary* info) {
    const std::string plist = appFolder_ + "/Info.plist";
    // Removed first so that a null info leaves no Info.plist behind.
    std::filesystem::remove(plist);
    if (info) {
        writeFile("App.app/Info.plist", xmlPropertyListData(Value(*info)));
    }
    NSBundle::setMainBundleForTesting(std::make_shared<NSBundle>(appFolder_));
}

void TestContainer::reloadDefaults() {
    NSUserDefaults::setStandardUserDefaultsForTesting(nullptr);
}
