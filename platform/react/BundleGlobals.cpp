// The bundle's global API: the little of React Native and its packages that the JavaScript side
// uses. Duktape speaks ES5 (with a few later additions); every call is synchronous and throws an
// Error (a TypeError for a bad argument) when it fails.
//
//   AppRegistry.registerComponent(name, provider)
//       provider() answers the component: a function that the runtime calls with the initial
//       properties ({} when there are none) when it runs the root component. The runtime runs
//       "main" once the bundle has been evaluated; a bundle without it fails.
//   Linking.addEventListener('url', listener) -> {remove()}
//       listener({url}) runs on the JavaScript thread for every link that the application opens
//       while the subscription lasts. Links that come while nothing listens are dropped.
//   NativeModules.SourceCode.scriptURL     the file:// URL of the bundle that runs
//   Application.nativeApplicationVersion   the application's short version string, or null
//   Settings.get()                         all standard user defaults, as one object
//   Settings.get(key)                      one of them, or undefined
//   Settings.set({key: value, ...})        writes them; values are booleans, numbers, strings,
//                                          Dates, Uint8Arrays and arrays and objects of these
//   Settings.remove(key)
//   FileSystem.documentDirectory           "file:///.../Documents/", or null
//   FileSystem.writeAsString(uri, text)    UTF-8; the folder must exist; atomic replacement
//   FileSystem.makeDirectory(uri, {intermediates})
//   FileSystem.delete(uri)                 a file, or a folder with everything in it
//       The file functions take file:// URLs inside the application's data container; ".."
//       and symbolic links on the way are refused (see BundleFileSystem).
//   reloadAppAsync(reason)                 restarts the runtime, which asks for the bundle
//                                          location anew; the current run goes on until then
//   console.log/info/debug/warn/error(...) one system-log line per call
//
// The JavaScript half (BundlePrelude.cpp) keeps listeners and components and copies values;
// the native half reads and writes. Native functions never let a JavaScript error unwind
// through C++ frames: they report failures as C++ exceptions, which become Error objects
// thrown once every C++ object of the call is gone.
#include "platform/react/BundleGlobals.h"

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/react/BundlePrelude.h"
#include "platform/react/DuktapeError.h"
#include "platform/react/DuktapeValue.h"
#include "platform/react/JSReloadHandler.h"

#include <glog/logging.h>

#include <stdexcept>
#include <string_view>

namespace {

constexpr const char* kGlobalsKey = "bundleGlobals";
constexpr const char* kPreludeKey = "prelude";

BundleGlobals& globalsOf(duk_context* ctx) {
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kGlobalsKey);
    auto* globals = static_cast<BundleGlobals*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return *globals;
}

std::string stringArgument(duk_context* ctx, duk_idx_t index, std::string_view what) {
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, index, &length);
    if (!text) {
        throw std::invalid_argument(std::string(what) + " must be a string");
    }
    return std::string(text, length);
}

void pushOptionalString(duk_context* ctx, const std::optional<std::string>& text) {
    if (text) {
        duk_push_lstring(ctx, text->data(), text->size());
    } else {
        duk_push_null(ctx);
    }
}

std::optional<std::string> documentDirectory() {
    const auto documents = NSFileManager::defaultManager()->URLsForDirectoryInDomains(
        NSSearchPathDirectory::NSDocumentDirectory, NSSearchPathDomainMask::NSUserDomainMask);
    if (documents.empty()) {
        return std::nullopt;
    }
    return documents.front().absoluteString() + "/";
}

std::optional<std::string> nativeApplicationVersion() {
    const Value* version =
        NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString");
    const std::string* text = version ? version->asString() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

using NativeFunction = duk_ret_t (*)(BundleGlobals&, duk_context*);

// Runs f; a C++ exception becomes an Error object on the stack and the answer is false.
bool runNative(duk_context* ctx, NativeFunction f, duk_ret_t& result) noexcept {
    try {
        result = f(globalsOf(ctx), ctx);
        return true;
    } catch (const std::invalid_argument& error) {
        duk_push_error_object(ctx, DUK_ERR_TYPE_ERROR, "%s", error.what());
    } catch (const std::exception& error) {
        duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", error.what());
    }
    return false;
}

// The C function behind a native function. Its frame holds no C++ object, so the throw, which
// unwinds with longjmp, skips no destructor.
template <NativeFunction F> duk_ret_t trampoline(duk_context* ctx) {
    duk_ret_t result = 0;
    if (!runNative(ctx, F, result)) {
        return duk_throw(ctx);
    }
    return result;
}

} // namespace

// The native half of the API. Each function reads its arguments from the stack and answers how
// many values it pushed.
struct NativeModules {
    static duk_ret_t log(BundleGlobals&, duk_context* ctx) {
        const std::string level = stringArgument(ctx, 0, "console level");
        const std::string text = stringArgument(ctx, 1, "console text");
        if (level == "warn" || level == "error") {
            NSLog("[JS %@] %@", level, text);
        } else {
            NSLog("[JS] %@", text);
        }
        return 0;
    }

    static duk_ret_t settingsGet(BundleGlobals&, duk_context* ctx) {
        const auto defaults = NSUserDefaults::standardUserDefaults();
        if (duk_is_undefined(ctx, 0)) {
            pushValue(ctx, Value(defaults->dictionaryRepresentation()));
            return 1;
        }
        const auto value = defaults->objectForKey(stringArgument(ctx, 0, "Settings.get: the key"));
        if (!value) {
            return 0;
        }
        pushValue(ctx, *value);
        return 1;
    }

    static duk_ret_t settingsSet(BundleGlobals&, duk_context* ctx) {
        // Read every value before the first write, so that a bad one writes nothing.
        const Value values = readValue(ctx, 0);
        if (!values.asDictionary()) {
            throw std::invalid_argument("Settings.set: expects an object of keys and values");
        }
        const auto defaults = NSUserDefaults::standardUserDefaults();
        for (const auto& [key, value] : *values.asDictionary()) {
            defaults->setObjectForKey(value, key);
        }
        return 0;
    }

    static duk_ret_t settingsRemove(BundleGlobals&, duk_context* ctx) {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(
            stringArgument(ctx, 0, "Settings.remove: the key"));
        return 0;
    }

    static duk_ret_t writeAsString(BundleGlobals& globals, duk_context* ctx) {
        globals.files_.writeAsString(stringArgument(ctx, 0, "FileSystem.writeAsString: the URI"),
                                     stringArgument(ctx, 1, "FileSystem.writeAsString: the text"));
        return 0;
    }

    static duk_ret_t makeDirectory(BundleGlobals& globals, duk_context* ctx) {
        globals.files_.makeDirectory(stringArgument(ctx, 0, "FileSystem.makeDirectory: the URI"),
                                     duk_get_boolean(ctx, 1)
                                         ? BundleFileSystem::Intermediates::Create
                                         : BundleFileSystem::Intermediates::MustExist);
        return 0;
    }

    static duk_ret_t deleteItem(BundleGlobals& globals, duk_context* ctx) {
        globals.files_.deleteItem(stringArgument(ctx, 0, "FileSystem.delete: the URI"));
        return 0;
    }

    static duk_ret_t addListener(BundleGlobals& globals, duk_context* ctx) {
        globals.linking_.addListener(stringArgument(ctx, 0, "the event name"));
        return 0;
    }

    static duk_ret_t removeListeners(BundleGlobals& globals, duk_context* ctx) {
        globals.linking_.removeListeners(static_cast<int>(duk_get_int(ctx, 0)));
        return 0;
    }

    static duk_ret_t reload(BundleGlobals&, duk_context* ctx) {
        if (!requestReloadFromJS(stringArgument(ctx, 0, "reloadAppAsync: the reason"))) {
            throw std::runtime_error("reloadAppAsync: nothing in this process can reload");
        }
        return 0;
    }
};

BundleGlobals::BundleGlobals(duk_context* ctx, const JSEngineContext& context)
    : ctx_(ctx), files_(NSHomeDirectory()),
      linking_([this, run = context.runOnJSThread](const std::string& name, const Value& body) {
          run([this, name, body] { emit(name, body); });
      }) {
    duk_push_global_stash(ctx_);
    duk_push_pointer(ctx_, this);
    duk_put_prop_string(ctx_, -2, kGlobalsKey);

    duk_push_string(ctx_, "prelude");
    CHECK_EQ(duk_pcompile_lstring_filename(ctx_, DUK_COMPILE_FUNCTION, bundlePrelude().data(),
                                           bundlePrelude().size()),
             0)
        << duk_safe_to_string(ctx_, -1);
    duk_push_global_object(ctx_);

    const duk_idx_t native = duk_push_object(ctx_);
    const struct {
        const char* name;
        duk_c_function function;
        duk_idx_t nargs;
    } functions[] = {
        {"log", trampoline<NativeModules::log>, 2},
        {"settingsGet", trampoline<NativeModules::settingsGet>, 1},
        {"settingsSet", trampoline<NativeModules::settingsSet>, 1},
        {"settingsRemove", trampoline<NativeModules::settingsRemove>, 1},
        {"writeAsString", trampoline<NativeModules::writeAsString>, 2},
        {"makeDirectory", trampoline<NativeModules::makeDirectory>, 2},
        {"deleteItem", trampoline<NativeModules::deleteItem>, 1},
        {"addListener", trampoline<NativeModules::addListener>, 1},
        {"removeListeners", trampoline<NativeModules::removeListeners>, 1},
        {"reload", trampoline<NativeModules::reload>, 1},
    };
    for (const auto& f : functions) {
        duk_push_c_function(ctx_, f.function, f.nargs);
        duk_put_prop_string(ctx_, native, f.name);
    }
    pushOptionalString(ctx_, context.bundleURL.absoluteString());
    duk_put_prop_string(ctx_, native, "scriptURL");
    pushOptionalString(ctx_, documentDirectory());
    duk_put_prop_string(ctx_, native, "documentDirectory");
    pushOptionalString(ctx_, nativeApplicationVersion());
    duk_put_prop_string(ctx_, native, "nativeApplicationVersion");

    CHECK_EQ(duk_pcall(ctx_, 2), DUK_EXEC_SUCCESS) << duk_safe_to_stacktrace(ctx_, -1);
    duk_put_prop_string(ctx_, -2, kPreludeKey);
    duk_pop(ctx_); // the stash
}

void BundleGlobals::runApplication(const std::string& moduleName,
                                   const std::optional<NSDictionary>& initialProperties) {
    pushPreludeFunction("runApplication");
    duk_push_lstring(ctx_, moduleName.data(), moduleName.size());
    pushValue(ctx_, Value(initialProperties.value_or(NSDictionary{})));
    callPushed(2);
}

void BundleGlobals::emit(const std::string& eventName, const Value& body) {
    pushPreludeFunction("emit");
    duk_push_lstring(ctx_, eventName.data(), eventName.size());
    pushValue(ctx_, body);
    callPushed(2);
}

void BundleGlobals::pushPreludeFunction(const char* name) {
    duk_push_global_stash(ctx_);
    duk_get_prop_string(ctx_, -1, kPreludeKey);
    duk_get_prop_string(ctx_, -1, name);
    duk_remove(ctx_, -2);
    duk_remove(ctx_, -2);
}

void BundleGlobals::callPushed(duk_idx_t nargs) {
    if (duk_pcall(ctx_, nargs) != DUK_EXEC_SUCCESS) {
        throwJSErrorFromTop(ctx_);
    }
    duk_pop(ctx_);
}
