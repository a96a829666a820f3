#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct NSNotification {
    std::string name;
    const void* object; // the sender's identity, or nullptr
    NSDictionary userInfo;
};

// Delivers posted notifications to the observers of their name, synchronously, on the posting
// thread, in the order the observers were added. Any thread.
class NSNotificationCenter {
public:
    static NSNotificationCenter& defaultCenter();

    NSNotificationCenter() = default;
    NSNotificationCenter(const NSNotificationCenter&) = delete;
    NSNotificationCenter& operator=(const NSNotificationCenter&) = delete;

    using Observer = std::function<void(const NSNotification&)>;

    // object == nullptr observes every sender. The observation ends when the token goes.
    [[nodiscard]] std::shared_ptr<void> addObserverForName(std::string name, const void* object,
                                                           Observer observer);
    void postNotificationName(const std::string& name, const void* object,
                              const NSDictionary& userInfo = {});

private:
    struct Observation {
        std::uint64_t id;
        std::string name;
        const void* object;
        std::shared_ptr<const Observer> observer;
    };

    void remove(std::uint64_t id);

    std::mutex mutex_;
    std::vector<Observation> observations_;
    std::uint64_t nextId_ = 0;
};
