#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// A key-value store kept as a binary property list. Every write is on disk before it returns
// (temporary file, then rename), so a process killed right after a write keeps the value and
// a kill during the write never leaves a torn file. Any thread.
class NSUserDefaults {
public:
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
    // is not valid UTF-8 cannot be stored: throws std::invalid_argument and changes nothing.
    void setObjectForKey(Value value, std::string_view key);
    void removeObjectForKey(std::string_view key);
    NSDictionary dictionaryRepresentation() const;

    const std::string& storePath() const { return storePath_; }

private:
    void persistLocked();

    const std::string storePath_;
    mutable std::mutex mutex_;
    NSDictionary values_;
    bool unreadableStoreOnDisk_ = false;
    // The last write failed: the store on disk is behind values_.
    bool unsavedChanges_ = false;
};
