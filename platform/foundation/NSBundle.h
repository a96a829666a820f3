#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// A folder of code and resources: the main bundle is the folder that holds the executable,
// with its Info.plist beside it. Any thread.
class NSBundle {
public:
    static std::shared_ptr<NSBundle> mainBundle();
    static void setMainBundleForTesting(std::shared_ptr<NSBundle> bundle);

    explicit NSBundle(std::string path);
    virtual ~NSBundle() = default;
    NSBundle(const NSBundle&) = delete;
    NSBundle& operator=(const NSBundle&) = delete;

    const std::string& bundlePath() const { return path_; }
    // Info.plist, read on first use; nullptr when it is missing or not a dictionary.
    const NSDictionary* infoDictionary() const;
    // The Info.plist value under key; nullptr when there is none.
    const Value* objectForInfoDictionaryKey(std::string_view key) const;
    std::optional<std::string> bundleIdentifier() const;
    // The location of name.extension in the bundle folder, or none when no file is there.
    std::optional<NSURL> URLForResourceWithExtension(std::string_view name,
                                                     std::string_view extension) const;

    // Bundles are equal when they are the same folder.
    virtual bool isEqual(const NSBundle& other) const;
    virtual std::size_t hash() const;

private:
    std::string path_;
    mutable std::once_flag infoOnce_;
    mutable std::optional<NSDictionary> info_;
};
