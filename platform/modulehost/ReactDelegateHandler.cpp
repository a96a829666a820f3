/*
 * Holds the single process-wide list of runtime-delegate handlers, created on first use and never
 * freed.
 */
#include "platform/modulehost/ReactDelegateHandler.h"

namespace modulehost {

std::vector<std::shared_ptr<ReactDelegateHandler>>& reactDelegateHandlers() {
    static auto* handlers = new std::vector<std::shared_ptr<ReactDelegateHandler>>;
    return *handlers;
}

} // namespace modulehost
