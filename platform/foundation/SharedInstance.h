#pragma once

#include <functional>
#include <memory>
#include <mutex>

// The platform's shared instance of a service (default manager, standard defaults, main bundle,
// log sink): made lazily by its factory, replaceable by tests. Any thread.
template <class T> class SharedInstance {
public:
    explicit SharedInstance(std::function<std::shared_ptr<T>()> makeDefault)
        : makeDefault_(std::move(makeDefault)) {}

    std::shared_ptr<T> get() {
        std::lock_guard lock(mutex_);
        if (!instance_) {
            instance_ = makeDefault_();
        }
        return instance_;
    }

    // Installs a replacement; nullptr goes back to a fresh default on the next get().
    void setForTesting(std::shared_ptr<T> instance) {
        std::lock_guard lock(mutex_);
        instance_ = std::move(instance);
    }

private:
    std::mutex mutex_;
    std::function<std::shared_ptr<T>()> makeDefault_;
    std::shared_ptr<T> instance_;
};
