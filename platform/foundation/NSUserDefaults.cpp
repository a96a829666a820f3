#include "platform/foundation/NSUserDefaults.h"

#include "platform/foundation/BinaryPropertyList.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SharedInstance.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace {

SharedInstance<NSUserDefaults>& sharedDefaults() {
    static SharedInstance<NSUserDefaults> instance([] {
        const std::string identifier = NSBundle::mainBundle()->bundleIdentifier().value_or("app");
        return std::make_shared<NSUserDefaults>(NSHomeDirectory() + "/Library/Preferences/" +
                                                identifier + ".plist");
    });
    return instance;
}

std::int64_t integerValue(const Value& value) {
    if (const auto* i = value.asInteger()) {
        return *i;
    }
    if (value.unsignedIntegerValue()) {
        return std::numeric_limits<std::int64_t>::max(); // above the signed range: saturate
    }
    if (const auto* b = value.asBool()) {
        return *b ? 1 : 0;
    }
    if (const auto* d = value.asReal()) {
        // Out-of-range casts are undefined; saturate like the device's conversion does.
        if (std::isnan(*d)) {
            return 0;
        }
        if (*d >= 0x1p63) {
            return std::numeric_limits<std::int64_t>::max();
        }
        if (*d < -0x1p63) {
            return std::numeric_limits<std::int64_t>::min();
        }
        return static_cast<std::int64_t>(*d);
    }
    if (const auto* s = value.asString()) {
        return std::strtoll(s->c_str(), nullptr, 10);
    }
    return 0;
}

} // namespace

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    return sharedDefaults().get();
}

void NSUserDefaults::setStandardUserDefaultsForTesting(std::shared_ptr<NSUserDefaults> defaults) {
    sharedDefaults().setForTesting(std::move(defaults));
}

NSUserDefaults::NSUserDefaults(std::string storePath) : storePath_(std::move(storePath)) {
    NSFileManager files;
    if (!files.fileExistsAtPath(storePath_)) {
        return;
    }
    const auto bytes = files.contentsAtPath(storePath_);
    const auto plist = bytes ? propertyListFromData(*bytes) : std::nullopt;
    if (plist && plist->asDictionary()) {
        values_ = *plist->asDictionary();
    } else {
        unreadableStoreOnDisk_ = true;
    }
}

std::int64_t NSUserDefaults::integerForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* value = valueForKey(values_, key);
    return value ? integerValue(*value) : 0;
}

void NSUserDefaults::setIntegerForKey(std::int64_t value, std::string_view key) {
    setObjectForKey(Value(value), key);
}

std::optional<Value> NSUserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* value = valueForKey(values_, key);
    return value ? std::optional<Value>(*value) : std::nullopt;
}

void NSUserDefaults::setObjectForKey(Value value, std::string_view key) {
    const auto refusal = isValidUTF8(key)
                             ? propertyListRefusal(value)
                             : std::optional<std::string>("the key is not valid UTF-8 text");
    if (refusal) {
        throw std::invalid_argument("User defaults cannot store the value for " + std::string(key) +
                                    ": " + *refusal);
    }
    std::lock_guard lock(mutex_);
    const auto [it, inserted] = values_.try_emplace(std::string(key), value);
    if (!inserted) {
        if (it->second == value && !unsavedChanges_) {
            return;
        }
        it->second = std::move(value);
    }
    persistLocked();
}

void NSUserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) {
        values_.erase(it);
        persistLocked();
    }
}

NSDictionary NSUserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void NSUserDefaults::persistLocked() {
    unsavedChanges_ = true;
    if (unreadableStoreOnDisk_) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        const std::string aside = storePath_ + ".unreadable-" + std::to_string(seconds);
        if (std::rename(storePath_.c_str(), aside.c_str()) != 0) {
            NSLog("User defaults at %@ cannot be parsed and cannot be moved aside; not written",
                  storePath_);
            return;
        }
        NSLog("User defaults at %@ could not be parsed; kept as %@", storePath_, aside);
        unreadableStoreOnDisk_ = false;
    }
    NSError error;
    if (!writeFileAtomically(storePath_, binaryPropertyListData(Value(values_)), &error)) {
        NSLog("User defaults not saved: %@", error.localizedDescription);
        return;
    }
    unsavedChanges_ = false;
}
