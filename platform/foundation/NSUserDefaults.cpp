/*
 * Keeps the defaults as an in-memory dictionary loaded from a property-list file at construction.
 * Changes happen under a mutex, and after every effective change the whole store is written back
 * through writer_, which is writeFileAtomically unless a test replaces it. Single-key setters log
 * a failed save and keep the change in memory with unsavedChanges_ set, so a later call retries.
 * applyChanges is all or nothing: on failure it rolls back and throws. A file that exists but
 * cannot be parsed is renamed aside before the first save rather than overwritten.
 */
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
        // Computed on first use, so setHomeDirectory must run before the first call to
        // standardUserDefaults.
        const std::string identifier = NSBundle::mainBundle()->bundleIdentifier().value_or("app");
        return std::make_shared<NSUserDefaults>(NSHomeDirectory() + "/Library/Preferences/" +
                                                identifier + ".plist");
    });
    return instance;
}

// Converts any stored kind: the real 3.9 gives 3 and -3.9 gives -3 (truncation), the string
// "42abc" gives 42 and "abc" gives 0 through strtoll, and any other kind gives 0.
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
        // 0x1p63 is one past the largest int64, so it and anything above saturate; -0x1p63 is
        // exactly the smallest int64 and casts without loss.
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

// Throws std::invalid_argument when the key or the value (none for a removal) cannot be stored.
void checkStorable(std::string_view key, const Value* value) {
    // The key is checked first; the value is checked only when the key passes, so the message
    // gives a single reason.
    auto refusal = isValidUTF8(key) ? std::nullopt
                                    : std::optional<std::string>("the key is not valid UTF-8 text");
    if (!refusal && value) {
        refusal = propertyListRefusal(*value);
    }
    if (refusal) {
        throw std::invalid_argument("User defaults cannot store the value for " + std::string(key) +
                                    ": " + *refusal);
    }
}

} // namespace

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    return sharedDefaults().get();
}

void NSUserDefaults::setStandardUserDefaultsForTesting(std::shared_ptr<NSUserDefaults> defaults) {
    sharedDefaults().setForTesting(std::move(defaults));
}

NSUserDefaults::NSUserDefaults(std::string storePath)
    : storePath_(std::move(storePath)), writer_(writeFileAtomically) {
    // A plain NSFileManager, not the default manager, so a replaced default manager does not
    // change how the store is read.
    NSFileManager files;
    if (!files.fileExistsAtPath(storePath_)) {
        return;
    }
    const auto bytes = files.contentsAtPath(storePath_);
    // Unreadable bytes and a root that is not a dictionary both mark the file as unreadable. A
    // missing file leaves the store empty and unmarked.
    auto plist = bytes ? propertyListFromData(*bytes) : std::nullopt;
    if (plist && plist->asDictionary()) {
        // Moved, not copied: a large store costs its parse and nothing more.
        values_ = std::get<NSDictionary>(std::move(*plist).storage());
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
    checkStorable(key, &value);
    std::lock_guard lock(mutex_);
    // A new key is inserted with its value. An equal value with nothing pending returns without
    // writing; with unsaved changes pending, even an equal value triggers a save as a retry.
    const auto [it, inserted] = values_.try_emplace(std::string(key), value);
    if (!inserted) {
        if (it->second == value && !unsavedChanges_) {
            return;
        }
        it->second = std::move(value);
    }
    saveKeepingFailuresLocked();
}

void NSUserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    // Removing a key that is absent writes nothing.
    if (auto it = values_.find(key); it != values_.end()) {
        values_.erase(it);
        saveKeepingFailuresLocked();
    }
}

NSDictionary NSUserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

// Every change is checked before the lock is taken, so invalid input throws with nothing applied.
// isCurrent is evaluated under the lock; when it returns false, nothing is changed.
bool NSUserDefaults::applyChanges(std::vector<Change> changes,
                                  const std::function<bool()>& isCurrent) {
    for (const auto& [key, value] : changes) {
        checkStorable(key, value ? &*value : nullptr);
    }
    std::lock_guard lock(mutex_);
    if (isCurrent && !isCurrent()) {
        return false;
    }
    // What the touched keys held before, in the order of the changes: undone backwards, it puts
    // back every value without copying the store.
    std::vector<Change> undo;
    undo.reserve(changes.size());
    const bool wasUnsaved = unsavedChanges_;
    // Undoing backwards restores the oldest value last. If k was 1 and the changes set k to 2 and
    // then 3, undo holds (k,1),(k,2), and replaying it in reverse ends at 1.
    const auto rollBack = [&] {
        for (auto entry = undo.rbegin(); entry != undo.rend(); ++entry) {
            if (entry->second) {
                values_.insert_or_assign(std::move(entry->first), std::move(*entry->second));
            } else {
                values_.erase(entry->first);
            }
        }
        unsavedChanges_ = wasUnsaved;
    };
    std::optional<std::string> failure;
    try {
        for (auto& [key, value] : changes) {
            const auto it = values_.find(key);
            if (it == values_.end()) {
                if (value) {
                    undo.emplace_back(key, std::nullopt);
                    values_.emplace_hint(it, std::move(key), std::move(*value));
                }
            } else if (!value) {
                undo.emplace_back(std::move(key), std::move(it->second));
                values_.erase(it);
            } else if (!(it->second == *value)) {
                undo.emplace_back(std::move(key), std::move(it->second));
                it->second = std::move(*value);
            }
        }
        // When nothing changed and nothing is pending, the file is not written.
        if (undo.empty() && !unsavedChanges_) {
            return true;
        }
        failure = saveLocked();
    } catch (...) {
        rollBack();
        throw;
    }
    // Unlike the single-key setters, a failed save here leaves memory as it was before the call.
    if (failure) {
        rollBack();
        throw NSUserDefaultsSaveError("the user defaults could not be saved: " + *failure);
    }
    return true;
}

void NSUserDefaults::setStoreWriterForTesting(StoreWriter writer) {
    std::lock_guard lock(mutex_);
    writer_ = std::move(writer);
}

// The change stays in memory and unsavedChanges_ stays true, so the next setter saves again.
void NSUserDefaults::saveKeepingFailuresLocked() {
    if (const auto failure = saveLocked()) {
        NSLog("User defaults not saved: %@", *failure);
    }
}

std::optional<std::string> NSUserDefaults::saveLocked() {
    // Set first, so every early return leaves the store marked unsaved.
    unsavedChanges_ = true;
    if (unreadableStoreOnDisk_) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        // The file is renamed to "<storePath>.unreadable-<seconds since the epoch>". If the rename
        // fails, nothing is written and the flag stays set, so the next save tries again.
        const std::string aside = storePath_ + ".unreadable-" + std::to_string(seconds);
        if (std::rename(storePath_.c_str(), aside.c_str()) != 0) {
            return "the store at " + storePath_ +
                   " cannot be parsed and cannot be moved aside, so it is not replaced";
        }
        NSLog("User defaults at %@ could not be parsed; kept as %@", storePath_, aside);
        unreadableStoreOnDisk_ = false;
    }
    std::string bytes;
    try {
        // Serialising can refuse the dictionary; then the file on disk stays as it is.
        bytes = binaryPropertyListData(values_);
    } catch (const std::invalid_argument& refusal) {
        return refusal.what(); // what is on disk stays, rather than a store no launch could read
    }
    NSError error;
    if (!writer_(storePath_, bytes, &error)) {
        return error.localizedDescription;
    }
    // Cleared only after the writer reports success.
    unsavedChanges_ = false;
    return std::nullopt;
}
