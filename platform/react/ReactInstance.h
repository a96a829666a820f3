#pragma once

#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"
#include "platform/react/JSEngine.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One run of a bundle: once started, reads the file on a background queue, then evaluates it on
// the instance's own JavaScript thread. An unreadable bundle or an uncaught JavaScript error
// ends the process. Created, started and destroyed on the main thread; destruction skips what
// has not started yet and waits for what runs.
class ReactInstance {
public:
    explicit ReactInstance(NSURL bundleURL);
    ~ReactInstance();
    ReactInstance(const ReactInstance&) = delete;
    ReactInstance& operator=(const ReactInstance&) = delete;

    const NSURL& bundleURL() const { return bundleURL_; }

    // Reads and evaluates the bundle.
    void start();

    // Runs work on the JavaScript thread with the engine, in submission order, once the bundle
    // has been evaluated. Any thread.
    void runOnJSThread(std::function<void(JSEngine&)> work);
    // Waits until the load, the evaluation and the work queued so far are done; on the main
    // thread it first runs the main-queue tasks that are due (the start among them).
    void waitUntilIdleForTesting();

private:
    void evaluate(const std::string& source);
    void run(const std::function<void(JSEngine&)>& work);

    const NSURL bundleURL_;
    std::atomic<bool> invalidated_{false};
    // JavaScript thread only:
    std::unique_ptr<JSEngine> engine_;
    bool evaluated_ = false;
    std::vector<std::function<void(JSEngine&)>> waitingForEvaluation_;
    dispatch::SerialQueue jsThread_{"javascript"};
    dispatch::SerialQueue loadQueue_{"bundle-loader"};
};
