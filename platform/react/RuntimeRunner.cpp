#include "platform/react/RuntimeRunner.h"

#include <glog/logging.h>

void RuntimeRunner::run(const std::optional<NSURL>& location) {
    if (location) {
        bundleURL_ = location;
    }
    if (!bundleURL_) {
        LOG(FATAL) << "No bundle URL present. Make sure the JavaScript bundle is packaged with "
                      "the application.";
    }
    instance_.reset();
    instance_ = std::make_unique<ReactInstance>(*bundleURL_);
    for (const auto& surface : surfaces_) {
        runSurface(*instance_, surface);
    }
}

void RuntimeRunner::startSurface(SurfaceRequest surface) {
    surfaces_.push_back(surface);
    if (instance_) {
        runSurface(*instance_, std::move(surface));
    }
}

void RuntimeRunner::runSurface(ReactInstance& instance, SurfaceRequest surface) {
    instance.runOnJSThread([surface = std::move(surface)](JSEngine& engine) {
        engine.runApplication(surface.moduleName, surface.initialProperties);
    });
}
