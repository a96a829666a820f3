/*
 * Takes the main bundle to be the folder of the running executable, found through /proc/self/exe
 * or else the working directory, and shares it through a replaceable shared instance. Each bundle
 * reads its Info.plist once, on first use. Key lookups and the bundle identifier go through that
 * cached dictionary, while resource lookups join names onto path_ and check the disk.
 */
#include "platform/foundation/NSBundle.h"

#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SharedInstance.h"

#include <filesystem>
#include <functional>

namespace {

std::string executableFolder() {
    std::error_code ec;
    // On Linux this link names the executable itself; if reading it fails, the current working
    // directory stands in as the bundle folder.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path().string() : executable.parent_path().string();
}

SharedInstance<NSBundle>& sharedBundle() {
    static SharedInstance<NSBundle> instance(
        [] { return std::make_shared<NSBundle>(executableFolder()); });
    return instance;
}

} // namespace

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
    return sharedBundle().get();
}

void NSBundle::setMainBundleForTesting(std::shared_ptr<NSBundle> bundle) {
    sharedBundle().setForTesting(std::move(bundle));
}

NSBundle::NSBundle(std::string path) : path_(std::move(path)) {}

const NSDictionary* NSBundle::infoDictionary() const {
    // call_once reads the file only once even when threads race. A missing or unparsable file
    // leaves info_ empty for good, so an Info.plist written later is never seen.
    std::call_once(infoOnce_, [this] {
        const auto bytes = NSFileManager().contentsAtPath(path_ + "/Info.plist");
        if (!bytes) {
            return;
        }
        if (auto plist = propertyListFromData(*bytes); plist && plist->asDictionary()) {
            // Since asDictionary answered, the storage holds an NSDictionary and std::get cannot
            // throw; moving it avoids a copy.
            info_ = std::get<NSDictionary>(std::move(*plist).storage());
        }
    });
    // The pointer stays valid for the bundle's lifetime, since info_ is never changed after the
    // single read.
    return info_ ? &*info_ : nullptr;
}

const Value* NSBundle::objectForInfoDictionaryKey(std::string_view key) const {
    const NSDictionary* info = infoDictionary();
    return info ? valueForKey(*info, key) : nullptr;
}

std::optional<std::string> NSBundle::bundleIdentifier() const {
    const Value* identifier = objectForInfoDictionaryKey("CFBundleIdentifier");
    // A CFBundleIdentifier that is not text answers none, as a missing one does.
    if (identifier && identifier->asString()) {
        return *identifier->asString();
    }
    return std::nullopt;
}

std::optional<NSURL> NSBundle::URLForResourceWithExtension(std::string_view name,
                                                           std::string_view extension) const {
    // For example, name "icon" with extension "png" gives path_ + "/icon.png"; an empty extension
    // leaves the name alone.
    std::string path = path_ + "/" + std::string(name);
    if (!extension.empty()) {
        path += "." + std::string(extension);
    }
    std::error_code ec;
    // An error while checking, such as a denied permission, counts as no file.
    if (!std::filesystem::exists(path, ec)) {
        return std::nullopt;
    }
    return NSURL::fileURLWithPath(std::move(path));
}

bool NSBundle::isEqual(const NSBundle& other) const {
    return path_ == other.path_;
}

// Hashes the path alone, so bundles that isEqual calls equal hash alike.
std::size_t NSBundle::hash() const {
    return std::hash<std::string>{}(path_);
}
