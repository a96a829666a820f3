#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// An uncaught JavaScript error: fatal in a release build. The text holds the message and, when
// the engine has one, the stack.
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

// What a runtime instance gives the engine it makes.
struct JSEngineContext {
    // The location of the bundle that runs.
    NSURL bundleURL;
    // Runs a task on the instance's JavaScript thread after the bundle has been evaluated, in
    // submission order; a JSError that the task throws is fatal. Once the instance has been
    // destroyed, tasks are dropped. Any thread.
    std::function<void(std::function<void()> task)> runOnJSThread;
};

// Makes the engine of one instance. Called on that instance's JavaScript thread.
using JSEngineFactory = std::function<std::unique_ptr<JSEngine>(const JSEngineContext& context)>;

// The engine factory that new runtime instances use: Duktape unless a test installs another
// (an empty factory puts Duktape back). Any thread.
JSEngineFactory currentJSEngineFactory();
void setJSEngineFactory(JSEngineFactory factory);
// The same for engines that need nothing but the bundle location (test doubles).
void setJSEngineFactory(std::function<std::unique_ptr<JSEngine>(const NSURL& bundleURL)> factory);
