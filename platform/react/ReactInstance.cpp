#include "platform/react/ReactInstance.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSThread.h"

#include <glog/logging.h>

#include <cerrno>
#include <utility>

namespace {

// Fatal reports of the runtime go to standard error only, as on the device's console.
[[gnu::constructor]] void startFatalReports() {
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(program_invocation_short_name);
}

} // namespace

ReactInstance::ReactInstance(NSURL bundleURL) : bundleURL_(std::move(bundleURL)) {}

void ReactInstance::start() {
    loadQueue_.async([this] {
        if (invalidated_) {
            return;
        }
        NSError error;
        auto source = NSFileManager::defaultManager()->contentsAtPath(bundleURL_.path(), &error);
        if (!source) {
            LOG(FATAL) << "Could not load the JavaScript bundle at " << bundleURL_.absoluteString()
                       << ": " << error.localizedDescription;
        }
        jsThread_.async([this, source = std::move(*source)] { evaluate(source); });
    });
}

ReactInstance::~ReactInstance() {
    invalidated_ = true;
    // Members go in reverse order: the loader first (it may still hand work to the JavaScript
    // thread), then the JavaScript thread, which drops the engine on its way out.
    loadQueue_.sync([] {});
    jsThread_.async([this] { engine_.reset(); });
}

void ReactInstance::evaluate(const std::string& source) {
    if (invalidated_) {
        return;
    }
    CHECK(jsThread_.isCurrent()) << "the bundle is evaluated on the JavaScript thread only";
    try {
        const JSEngineContext context{bundleURL_, [this](std::function<void()> task) {
                                          runOnJSThread(
                                              [task = std::move(task)](JSEngine&) { task(); });
                                      }};
        engine_ = currentJSEngineFactory()(context);
        engine_->evaluateScript(source, bundleURL_);
    } catch (const JSError& error) {
        LOG(FATAL) << "Unhandled JS Exception: " << error.what();
    }
    evaluated_ = true;
    for (const auto& work : std::exchange(waitingForEvaluation_, {})) {
        run(work);
    }
}

void ReactInstance::run(const std::function<void(JSEngine&)>& work) {
    if (invalidated_) {
        return;
    }
    try {
        work(*engine_);
    } catch (const JSError& error) {
        LOG(FATAL) << "Unhandled JS Exception: " << error.what();
    }
}

void ReactInstance::runOnJSThread(std::function<void(JSEngine&)> work) {
    jsThread_.async([this, work = std::move(work)]() mutable {
        if (evaluated_) {
            run(work);
        } else {
            waitingForEvaluation_.push_back(std::move(work));
        }
    });
}

void ReactInstance::waitUntilIdleForTesting() {
    if (NSThread::isMainThread()) {
        dispatch::MainQueue::shared().runDueTasks();
    }
    loadQueue_.sync([] {});
    jsThread_.sync([] {});
}
