/*
 * Keeps one process-wide list of weakly held reload listeners. Registration appends to it, and
 * triggering calls each listener still alive, in order.
 */
#include "platform/react/RCTReloadCommand.h"

#include "platform/foundation/CallRecorder.h"

#include <vector>

namespace {

std::vector<std::weak_ptr<RCTReloadListener>>& listeners() {
    // Allocated once and never freed, so the list stays usable during exit.
    static auto* all = new std::vector<std::weak_ptr<RCTReloadListener>>;
    return *all;
}

} // namespace

void RCTRegisterReloadCommandListener(const std::shared_ptr<RCTReloadListener>& listener) {
    auto& all = listeners();
    // Expired entries are pruned only here. A listener registered twice stays in the list twice
    // and is called twice.
    std::erase_if(all, [](const auto& weak) { return weak.expired(); });
    all.push_back(listener);
}

void RCTTriggerReloadCommandListeners(const std::string& reason) {
    recordCallForTesting("RCTTriggerReloadCommandListeners " + reason);
    // A copy: a listener may register another while it reloads.
    const auto current = listeners();
    for (const auto& weak : current) {
        if (auto listener = weak.lock()) {
            listener->didReceiveReloadCommand();
        }
    }
}
