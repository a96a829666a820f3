/*
 * Runs work on a detached thread and answers its id; a thread that fails to start ends the process
 * fatally.
 */
#include "platform/dispatch/DetachedThread.h"

#include <glog/logging.h>

#include <system_error>

namespace dispatch {

std::thread::id startDetachedThread(std::string_view purpose, std::function<void()> work) {
    try {
        std::thread thread(std::move(work));
        // Read first: after detach, get_id answers no thread.
        const auto id = thread.get_id();
        thread.detach();
        return id;
    } catch (const std::system_error& error) {
        LOG(FATAL) << "Cannot start the thread of " << purpose << ": " << error.code().message();
    }
}

} // namespace dispatch
