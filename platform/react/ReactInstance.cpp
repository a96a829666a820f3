#include "platform/react/ReactInstance.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSThread.h"

#include <glog/logging.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fatal reports of the runtime go to standard error only, as on the device's console.
[[gnu::constructor]] void startFatalReports() {
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(program_invocation_short_name);
}

// The invalidation flag of the instance whose JavaScript thread this is, while one of its
// tasks runs.
thread_local const std::atomic<bool>* currentInvalidation = nullptr;

std::atomic<int> busyDestroyed{0};

} // namespace

// What the instance's threads work on. Every task of its queues holds it, so it lives until the
// last of them is done, on whichever thread that is; nothing here waits for another thread.
class ReactInstance::Runtime : public std::enable_shared_from_this<Runtime> {
public:
    explicit Runtime(NSURL bundleURL) : bundleURL_(std::move(bundleURL)) {}

    const NSURL& bundleURL() const { return bundleURL_; }

    void load() {
        loadQueue_.async([self = shared_from_this()] {
            if (self->invalidated_) {
                return;
            }
            NSError error;
            auto source =
                NSFileManager::defaultManager()->contentsAtPath(self->bundleURL_.path(), &error);
            if (!source) {
                LOG_IF(FATAL, !self->invalidated_)
                    << "Could not load the JavaScript bundle at "
                    << escapedForDisplay(self->bundleURL_.absoluteString()) << ": "
                    << escapedForDisplay(error.localizedDescription);
                return;
            }
            self->onJSThread(
                [source = std::move(*source)](Runtime& runtime) { runtime.evaluate(source); });
        });
    }

    void runOnJSThread(std::function<void(JSEngine&)> work) {
        if (invalidated_) {
            return;
        }
        onJSThread([work = std::move(work)](Runtime& runtime) mutable {
            if (runtime.evaluated_) {
                runtime.run(work);
            } else {
                runtime.waitingForEvaluation_.push_back(std::move(work));
            }
        });
    }

    // Main thread. The engine goes on the JavaScript thread, after what runs there now.
    void invalidate() {
        {
            std::lock_guard lock(bundleMutex_);
            invalidated_ = true;
            if (inBundle_) {
                countedBusy_ = true;
                ++busyDestroyed;
            }
        }
        onJSThread([](Runtime& runtime) {
            runtime.waitingForEvaluation_.clear();
            runtime.engine_.reset();
        });
    }

    void waitUntilIdleForTesting() {
        loadQueue_.sync([] {});
        jsThread_.sync([] {});
    }

private:
    // Runs step on the JavaScript thread, with the runtime kept alive for it.
    void onJSThread(std::function<void(Runtime&)> step) {
        jsThread_.async([self = shared_from_this(), step = std::move(step)] {
            currentInvalidation = &self->invalidated_;
            step(*self);
            currentInvalidation = nullptr;
        });
    }

    void evaluate(const std::string& source) {
        CHECK(jsThread_.isCurrent()) << "the bundle is evaluated on the JavaScript thread only";
        // The engine reaches the runtime only while the runtime lives.
        const JSEngineContext context{
            bundleURL_, [weak = weak_from_this()](std::function<void()> task) {
                if (const auto runtime = weak.lock()) {
                    runtime->runOnJSThread([task = std::move(task)](JSEngine&) { task(); });
                }
            }};
        inBundle([&] {
            try {
                engine_ = currentJSEngineFactory()(context);
                engine_->evaluateScript(source, bundleURL_);
                evaluated_ = true;
            } catch (const JSError& error) {
                reportUncaught(error);
            }
        });
        if (!evaluated_) {
            return;
        }
        for (const auto& work : std::exchange(waitingForEvaluation_, {})) {
            run(work);
        }
    }

    void run(const std::function<void(JSEngine&)>& work) {
        inBundle([&] {
            try {
                work(*engine_);
            } catch (const JSError& error) {
                reportUncaught(error);
            }
        });
    }

    // JavaScript thread. Runs step, which calls into the bundle, unless the instance has been
    // destroyed; a destruction while step runs counts the instance as busy until step returns.
    template <typename Step> void inBundle(const Step& step) {
        {
            std::lock_guard lock(bundleMutex_);
            if (invalidated_) {
                return;
            }
            inBundle_ = true;
        }
        struct Leave {
            Runtime& runtime;
            ~Leave() { runtime.leaveBundle(); }
        } leave{*this};
        step();
    }

    void leaveBundle() {
        std::lock_guard lock(bundleMutex_);
        inBundle_ = false;
        if (std::exchange(countedBusy_, false)) {
            --busyDestroyed;
        }
    }

    // Fatal, unless the instance was destroyed while the bundle ran.
    void reportUncaught(const JSError& error) const {
        // The bundle's text is escaped, so that it cannot pass for other lines of the log.
        LOG_IF(FATAL, !invalidated_)
            << "Unhandled JS Exception: " << escapedForDisplay(error.what());
    }

    const NSURL bundleURL_;
    // Written under bundleMutex_, so that the destruction and the JavaScript thread agree on
    // whether the bundle was busy.
    std::atomic<bool> invalidated_{false};
    std::mutex bundleMutex_;
    bool inBundle_ = false;    // under bundleMutex_
    bool countedBusy_ = false; // under bundleMutex_: counted in busyDestroyed
    // JavaScript thread only:
    std::unique_ptr<JSEngine> engine_;
    bool evaluated_ = false;
    std::vector<std::function<void(JSEngine&)>> waitingForEvaluation_;
    dispatch::SerialQueue jsThread_{"javascript"};
    dispatch::SerialQueue loadQueue_{"bundle-loader"};
};

ReactInstance::ReactInstance(NSURL bundleURL)
    : runtime_(std::make_shared<Runtime>(std::move(bundleURL))) {}

ReactInstance::~ReactInstance() {
    runtime_->invalidate();
}

const NSURL& ReactInstance::bundleURL() const {
    return runtime_->bundleURL();
}

void ReactInstance::start() {
    runtime_->load();
}

void ReactInstance::runOnJSThread(std::function<void(JSEngine&)> work) {
    runtime_->runOnJSThread(std::move(work));
}

void ReactInstance::waitUntilIdleForTesting() {
    if (NSThread::isMainThread()) {
        dispatch::MainQueue::shared().runDueTasks();
    }
    runtime_->waitUntilIdleForTesting();
}

bool ReactInstance::isCurrentThreadInvalidated() {
    return currentInvalidation && *currentInvalidation;
}

int ReactInstance::busyDestroyedInstances() {
    return busyDestroyed;
}
