#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/react/JSEngine.h"

#include <functional>
#include <memory>

// One run of a bundle: once started, reads the file on a background queue, then evaluates it on
// the instance's own JavaScript thread. An unreadable bundle or an uncaught JavaScript error
// ends the process. Created, started and destroyed on the main thread.
//
// Destruction invalidates the instance and never waits for its JavaScript thread, which may be
// busy in the bundle for any time (the engine cannot be interrupted): work that has not started
// is skipped, the errors of what still runs are not fatal, and the engine is destroyed on its
// JavaScript thread once the bundle returns. A bundle that never returns keeps its threads, and
// what they hold, until the process ends; busyDestroyedInstances counts such instances.
class ReactInstance {
public:
    explicit ReactInstance(NSURL bundleURL);
    ~ReactInstance();
    ReactInstance(const ReactInstance&) = delete;
    ReactInstance& operator=(const ReactInstance&) = delete;

    const NSURL& bundleURL() const;

    // Reads and evaluates the bundle.
    void start();

    // Runs work on the JavaScript thread with the engine, in submission order, once the bundle
    // has been evaluated. Any thread.
    void runOnJSThread(std::function<void(JSEngine&)> work);
    // Waits until the load, the evaluation and the work queued so far are done; on the main
    // thread it first runs the main-queue tasks that are due (the start among them).
    void waitUntilIdleForTesting();

    // True on the JavaScript thread of an instance that has been destroyed: a request that the
    // bundle still makes there comes from a run that no longer counts. Any thread.
    static bool isCurrentThreadInvalidated();
    // How many instances were destroyed while their JavaScript thread was in the bundle, and
    // have not returned from it since. Any thread.
    static int busyDestroyedInstances();

private:
    class Runtime;
    // Shared with the tasks of the instance's threads; the last of them frees it.
    std::shared_ptr<Runtime> runtime_;
};
