#include "platform/react/RuntimeRunner.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/LaunchEvents.h"

#include <glog/logging.h>

void RuntimeRunner::run(const std::optional<NSURL>& location) {
    if (location) {
        bundleURL_ = location;
    }
    if (!bundleURL_) {
        LOG(FATAL) << "No bundle URL present. Make sure the JavaScript bundle is packaged with "
                      "the application.";
    }
    const int busy = ReactInstance::busyDestroyedInstances();
    LOG_IF(FATAL, busy >= kMaxBusyReplacedRuns)
        << "Cannot reload: " << busy
        << " runs of the bundle that earlier reloads replaced are still busy, and each holds its "
           "threads until its bundle returns";
    instance_.reset();
    auto& center = NSNotificationCenter::defaultCenter();
    center.postNotificationName(UIApplicationContentWillLoadNotification, nullptr);
    center.postNotificationName(RCTJavaScriptWillStartLoadingNotification, nullptr);
    instance_ = std::make_shared<ReactInstance>(*bundleURL_);
    for (const auto& surface : surfaces_) {
        runSurface(instance_, surface);
    }
    // The bundle is read and evaluated once the main thread is free again: at launch, after
    // the window has been made key and visible.
    dispatch::MainQueue::shared().async([weak = std::weak_ptr(instance_)] {
        if (const auto instance = weak.lock()) {
            instance->start();
        }
    });
}

void RuntimeRunner::startSurface(SurfaceRequest surface) {
    surfaces_.push_back(surface);
    if (instance_) {
        runSurface(instance_, std::move(surface));
    }
}

void RuntimeRunner::runSurface(const std::shared_ptr<ReactInstance>& instance,
                               SurfaceRequest surface) {
    instance->runOnJSThread(
        [surface = std::move(surface), weak = std::weak_ptr(instance)](JSEngine& engine) {
            engine.runApplication(surface.moduleName, surface.initialProperties);
            // The bundle has run and its root component has started: it may listen now, unless
            // a reload has replaced it meanwhile.
            dispatch::MainQueue::shared().async([weak] {
                if (weak.lock()) {
                    NSNotificationCenter::defaultCenter().postNotificationName(
                        UIApplicationContentMayListenNotification, nullptr);
                }
            });
        });
}
