/*
 * Keeps one process-wide engine factory behind factoryMutex. currentJSEngineFactory copies it out,
 * or a factory that makes a DuktapeEngine when the installed one is empty. The bundle-URL overload
 * wraps its function to pass only context.bundleURL.
 */
#include "platform/react/JSEngine.h"

#include "platform/react/DuktapeEngine.h"

#include <mutex>

namespace {

std::mutex factoryMutex;

JSEngineFactory& installedFactory() {
    static JSEngineFactory installed;
    return installed;
}

std::unique_ptr<JSEngine> makeDuktapeEngine(const JSEngineContext& context) {
    return std::make_unique<DuktapeEngine>(context);
}

} // namespace

JSEngineFactory currentJSEngineFactory() {
    std::lock_guard lock(factoryMutex);
    // Returns a copy, so callers run it after the lock is released.
    return installedFactory() ? installedFactory() : JSEngineFactory(makeDuktapeEngine);
}

void setJSEngineFactory(JSEngineFactory factory) {
    std::lock_guard lock(factoryMutex);
    installedFactory() = std::move(factory);
}

void setJSEngineFactory(std::function<std::unique_ptr<JSEngine>(const NSURL& bundleURL)> factory) {
    setJSEngineFactory(
        JSEngineFactory([factory = std::move(factory)](const JSEngineContext& context) {
            return factory(context.bundleURL);
        }));
}
