#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// An uncaught JavaScript error: fatal in a release build.
class JSError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The JavaScript engine of one runtime instance. Made, used and destroyed on the instance's
// JavaScript thread only; nothing else keeps a pointer to it.
class JSEngine {
public:
    virtual ~JSEngine() = default;

    // Evaluates the bundle; throws JSError on an uncaught exception.
    virtual void evaluateScript(std::string_view source, const NSURL& sourceURL) = 0;
    // Runs the registered root component; throws JSError when none has that name or it throws.
    virtual void runApplication(const std::string& moduleName,
                                const std::optional<NSDictionary>& initialProperties) = 0;
};

// Makes the engine for an instance that runs the bundle at bundleURL. Called on the
// JavaScript thread.
using JSEngineFactory = std::function<std::unique_ptr<JSEngine>(const NSURL& bundleURL)>;

// The engine factory that new runtime instances use. Any thread; tests install their own.
JSEngineFactory currentJSEngineFactory();
void setJSEngineFactory(JSEngineFactory factory);
