#pragma once

#include <memory>
#include <string>

// Something that restarts when the application asks for a reload (the runtime host, the bridge).
class RCTReloadListener {
public:
    virtual ~RCTReloadListener() = default;
    virtual void didReceiveReloadCommand() = 0;
};

// Listeners are held weakly. Main thread only.
void RCTRegisterReloadCommandListener(const std::shared_ptr<RCTReloadListener>& listener);
// Tells every live listener to reload, in registration order.
void RCTTriggerReloadCommandListeners(const std::string& reason);
