#pragma once

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The store could not be written; what was in memory before the call is kept.
class NSUserDefaultsSaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A key-value store kept as a binary property list. Every write is on disk before it returns
// (temporary file, then rename), so a process killed right after a write keeps the value and
// a kill during the write never leaves a torn file. Any thread.
class NSUserDefaults {
public:
    // One change of a batch: the value to store under the key, or none to remove the key.
    using Change = std::pair<std::string, std::optional<Value>>;
    // Writes the serialised store to its path, atomically; false (with the reason) when it cannot.
    using StoreWriter =
        std::function<bool(const std::string& path, std::string_view bytes, NSError* error)>;

    // The store at <home>/Library/Preferences/<bundle identifier>.plist.
    static std::shared_ptr<NSUserDefaults> standardUserDefaults();
    static void setStandardUserDefaultsForTesting(std::shared_ptr<NSUserDefaults> defaults);

    // Loads the store at path. A file that cannot be parsed reads as empty; it is moved aside
    // (path + ".unreadable-<time>") before the first write replaces it.
    explicit NSUserDefaults(std::string storePath);
    NSUserDefaults(const NSUserDefaults&) = delete;
    NSUserDefaults& operator=(const NSUserDefaults&) = delete;

    // 0 when the key is absent; numbers, truth values and numeric text are converted (out of
    // range ones saturate).
    std::int64_t integerForKey(std::string_view key) const;
    void setIntegerForKey(std::int64_t value, std::string_view key);

    std::optional<Value> objectForKey(std::string_view key) const;
    // Storing the value the key already holds writes nothing. A key or value holding text that
    // is not valid UTF-8 cannot be stored: throws std::invalid_argument and changes nothing. A
    // write that fails is logged ("User defaults not saved: ...") and the value stays in memory,
    // to be written with the next change.
    void setObjectForKey(Value value, std::string_view key);
    void removeObjectForKey(std::string_view key);
    NSDictionary dictionaryRepresentation() const;

    // Applies the changes in order, all or none, with one write of the store; a later change of
    // a key overrides an earlier one. Every key and value is checked first: one that cannot be
    // stored throws std::invalid_argument and changes nothing. isCurrent runs under the store's
    // lock right before anything changes: when it answers false, nothing changes and the answer
    // is false. When the store cannot be written, throws NSUserDefaultsSaveError and takes the
    // changes back, so that what is in memory is what it was before the call. Changes that
    // change nothing write nothing.
    bool applyChanges(std::vector<Change> changes, const std::function<bool()>& isCurrent = {});

    const std::string& storePath() const { return storePath_; }

    // Replaces the atomic file write under the store, to count writes or to make them fail.
    void setStoreWriterForTesting(StoreWriter writer);

private:
    // Writes values_; the reason when it could not.
    std::optional<std::string> saveLocked();
    // Writes values_; a failure is logged and what is in memory stays.
    void saveKeepingFailuresLocked();

    const std::string storePath_;
    mutable std::mutex mutex_;
    NSDictionary values_;
    StoreWriter writer_;
    bool unreadableStoreOnDisk_ = false;
    // A write failed and its value was kept: the store on disk is behind values_.
    bool unsavedChanges_ = false;
};
