#include "platform/react/JSEngine.h"

#include <mutex>

namespace {

// Until a real engine is installed, evaluation only checks that the bundle was read.
class ReadCheckingEngine final : public JSEngine {
public:
    void evaluateScript(std::string_view source, const NSURL& sourceURL) override {
        if (source.empty()) {
            throw JSError("the bundle at " + sourceURL.path() + " is empty");
        }
    }
    void runApplication(const std::string&, const std::optional<NSDictionary>&) override {}
};

std::mutex factoryMutex;
JSEngineFactory& factory() {
    static JSEngineFactory current = [](const NSURL&) {
        return std::make_unique<ReadCheckingEngine>();
    };
    return current;
}

} // namespace

JSEngineFactory currentJSEngineFactory() {
    std::lock_guard lock(factoryMutex);
    return factory();
}

void setJSEngineFactory(JSEngineFactory newFactory) {
    std::lock_guard lock(factoryMutex);
    factory() = std::move(newFactory);
}
