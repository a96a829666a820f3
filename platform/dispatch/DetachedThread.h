#pragma once

#include <functional>
#include <string_view>
#include <thread>

namespace dispatch {

// Runs work on a detached thread of its own and answers the thread's id. Without its thread
// the caller would silently lose what it waits for, so a thread that cannot be started (the
// process is out of threads or address space) ends the process with a fatal error that names
// what the thread is for ("the queue \"x\"") and the reason. Any thread.
std::thread::id startDetachedThread(std::string_view purpose, std::function<void()> work);

} // namespace dispatch
