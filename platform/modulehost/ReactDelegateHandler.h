#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <vector>

namespace modulehost {

// A package's say in how the runtime starts: it may give the bundle location or the root view
// controller. Main thread only.
class ReactDelegateHandler {
public:
    virtual ~ReactDelegateHandler() = default;
    virtual std::optional<NSURL> bundleURL() { return std::nullopt; }
    virtual std::shared_ptr<UIViewController> createRootViewController() { return nullptr; }
};

// The handlers that the module host created at load time, in list order.
std::vector<std::shared_ptr<ReactDelegateHandler>>& reactDelegateHandlers();

} // namespace modulehost
