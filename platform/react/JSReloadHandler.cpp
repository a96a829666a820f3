/*
 * Holds one reload handler behind handlerMutex and hands requests to it.
 */
#include "platform/react/JSReloadHandler.h"

#include <mutex>

namespace {

std::mutex handlerMutex;

JSReloadHandler& installedHandler() {
    static JSReloadHandler handler;
    return handler;
}

} // namespace

void setJSReloadHandler(JSReloadHandler handler) {
    std::lock_guard lock(handlerMutex);
    installedHandler() = std::move(handler);
}

bool requestReloadFromJS(const std::string& reason) {
    JSReloadHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        // Copied under the lock and called after release, so the handler may itself call
        // setJSReloadHandler without deadlocking.
        handler = installedHandler();
    }
    if (!handler) {
        return false;
    }
    handler(reason);
    return true;
}
