/*
 * Keeps observations in a mutex-guarded vector in the order they were added. Adding one returns a
 * token whose deleter removes it by id. Posting copies the matching observers under the lock and
 * calls them after releasing it.
 */
#include "platform/foundation/NSNotificationCenter.h"

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
    // Allocated once and never deleted, so tokens released during static destruction still reach a
    // live center.
    static auto* center = new NSNotificationCenter;
    return *center;
}

std::shared_ptr<void> NSNotificationCenter::addObserverForName(std::string name, const void* object,
                                                               Observer observer) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        observations_.push_back(Observation{id, std::move(name), object,
                                            std::make_shared<const Observer>(std::move(observer))});
    }
    // The token removes the observation when the last copy of it goes.
    return std::shared_ptr<void>(nullptr, [this, id](void*) { remove(id); });
}

void NSNotificationCenter::remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(observations_, [id](const Observation& o) { return o.id == id; });
}

void NSNotificationCenter::postNotificationName(const std::string& name, const void* object,
                                                const NSDictionary& userInfo) {
    std::vector<std::shared_ptr<const Observer>> receivers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& observation : observations_) {
            if (observation.name == name && (!observation.object || observation.object == object)) {
                // Each receiver shares ownership of its observer, so a callback stays alive while
                // it runs even if its token is released meanwhile.
                receivers.push_back(observation.observer);
            }
        }
    }
    // Called without the lock, so that an observer may post, observe or stop observing.
    const NSNotification notification{name, object, userInfo};
    for (const auto& receiver : receivers) {
        (*receiver)(notification);
    }
}
