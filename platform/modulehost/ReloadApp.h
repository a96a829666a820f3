#pragma once

#include <string>

namespace modulehost {

// Restarts the JavaScript runtime without ending the process: the request goes to the main
// queue, where the runtime host starts again and asks for the bundle location anew. Any
// thread; on the JavaScript thread of a runtime instance that a reload already replaced, it
// throws std::runtime_error instead.
void requestReload(const std::string& reason);

} // namespace modulehost
