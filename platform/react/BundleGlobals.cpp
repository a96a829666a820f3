// The bundle's global API: the little of React Native and its packages that the JavaScript side
// uses. At the top level only what the runtime itself puts there; the rest are native modules
// under NativeModules. Duktape speaks ES5 (with a few later additions); every call is
// synchronous and throws an Error (a TypeError for a bad argument, a RangeError for a value
// nested too deep) when it fails.
//
//   AppRegistry.registerComponent(name, provider)
//       provider() answers the component: a function that the runtime calls with the initial
//       properties ({} when there are none) when it runs the root component. The runtime runs
//       "main" once the bundle has been evaluated; a bundle without it fails.
//   Linking.addEventListener('url', listener) -> {remove()}
//       listener({url}) runs on the JavaScript thread for every link that the application opens
//       while the subscription lasts. Links that come while nothing listens are dropped.
//   Settings.get()                         all standard user defaults, as one object
//   Settings.get(key)                      one of them, or undefined
//   Settings.set({key: value, ...})        writes them; values are booleans, numbers, strings,
//                                          Dates, Uint8Arrays and arrays and objects of these;
//                                          a String, Number or Boolean object is stored as its
//                                          value, as JSON does
//   Settings.remove(key, ...)              deletes one key or several
//       Arrays and objects nest at most 64 deep in what Settings.set takes and Settings.get()
//       answers, counting the outer object: a stored value nests at most 63 deep. Settings.set
//       refuses a deeper value and writes nothing. A deeper value that something else stored
//       stays stored: Settings.get() leaves it out (with a log line), Settings.get(key) throws
//       for it once it nests deeper than 64, and Settings.remove(key) deletes it.
//       Each Settings.set or Settings.remove is written whole or not at all, with one write of
//       the store; when the store cannot be saved, the call throws and nothing changes.
//   console.log/info/debug/warn/error(...) one system-log line per call
//   NativeModules.SourceCode.scriptURL     the file:// URL of the bundle that runs
//   NativeModules.AppInfo.shortVersion     the application's short version string, or null
//   NativeModules.FileSystem.documentDirectoryURL    "file:///.../Documents/", or null
//   NativeModules.FileSystem.writeFile(url, text)    UTF-8; the folder must exist; atomic
//   NativeModules.FileSystem.makeDirectory(url, {intermediates})
//   NativeModules.FileSystem.deleteItem(url)         a file, or a folder with everything in it
//       The file functions take file:// URLs inside the application's data container; ".."
//       and symbolic links on the way are refused (see BundleFileSystem).
//   NativeModules.ModuleHost.reload(reason)
//       asks the module host to restart the runtime, which asks for the bundle location anew;
//       it returns at once and the current run goes on until the restart.
//
// Text crosses as UTF-8 on the native side (EngineText): a character beyond U+FFFF reaches the
// bundle as its surrogate pair and comes back as one character. A key or text that is kept (a
// setting, a file URL, a file's text) is refused with a TypeError when it is a Symbol or holds a
// lone surrogate; the log shows a lone surrogate as U+FFFD.
//
// The JavaScript half (BundlePrelude.cpp) keeps listeners and components and copies values;
// the native half reads and writes. The heap raises its errors with longjmp, which must skip no
// C++ destructor: native functions report failures as C++ exceptions, make their answers and
// errors in protected calls (DuktapeValue, DuktapeError), and throw to the bundle only once
// every C++ object of the call is gone.
#include "platform/react/BundleGlobals.h"

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/react/BundlePrelude.h"
#include "platform/react/DuktapeError.h"
#include "platform/react/DuktapeValue.h"
#include "platform/react/EngineText.h"
#include "platform/react/JSReloadHandler.h"
#include "platform/react/ReactInstance.h"

#include <glog/logging.h>

#include <string_view>
#include <utility>
#include <vector>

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

// The engine's bytes of a string argument. A Symbol is a string to the engine, with bytes of
// its own: it is refused.
std::string_view engineStringArgument(duk_context* ctx, duk_idx_t index, std::string_view what) {
    if (duk_is_symbol(ctx, index)) {
        throw NativeError(NativeError::Kind::TypeError,
                          std::string(what) + " must be a string, not a Symbol");
    }
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, index, &length);
    if (!text) {
        throw NativeError(NativeError::Kind::TypeError, std::string(what) + " must be a string");
    }
    return std::string_view(text, length);
}

// A string argument that is kept (stored, written, used as a path): a lone surrogate is refused.
std::string stringArgument(duk_context* ctx, duk_idx_t index, std::string_view what) {
    auto text = utf8FromEngineText(engineStringArgument(ctx, index, what));
    if (!text) {
        throw NativeError(NativeError::Kind::TypeError,
                          std::string(what) + " is " + std::string(kLoneSurrogateRefusal));
    }
    return std::move(*text);
}

// A string argument that is only shown or compared: a lone surrogate shows as U+FFFD.
std::string shownStringArgument(duk_context* ctx, duk_idx_t index, std::string_view what) {
    return shownUTF8FromEngineText(engineStringArgument(ctx, index, what));
}

void pushOptionalString(duk_context* ctx, const std::optional<std::string>& text) {
    if (text) {
        pushText(ctx, *text);
    } else {
        duk_push_null(ctx);
    }
}

std::optional<std::string> documentDirectoryURL() {
    const auto documents = NSFileManager::defaultManager()->URLsForDirectoryInDomains(
        NSSearchPathDirectory::NSDocumentDirectory, NSSearchPathDomainMask::NSUserDomainMask);
    if (documents.empty()) {
        return std::nullopt;
    }
    return documents.front().absoluteString() + "/";
}

std::optional<std::string> shortVersion() {
    const Value* version =
        NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString");
    const std::string* text = version ? version->asString() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// What a native function answers the bundle: a value, or none for undefined.
using NativeResult = std::optional<Value>;
using NativeFunction = NativeResult (*)(BundleGlobals&, duk_context*);

// Whether a run that a reload replaced, and that is still busy, may call the function: it may
// still log, but it no longer reaches the settings, the files or the module host.
enum class AfterReplacement { Refused, Allowed };

// Runs f and leaves its answer, or the error it failed with, on the stack; answers how many
// values it pushed for the bundle, or none for an error. The C++ objects of the call are gone
// when it returns, so that the caller may throw.
std::optional<duk_ret_t> runNative(duk_context* ctx, NativeFunction f,
                                   AfterReplacement rule) noexcept {
    try {
        if (rule == AfterReplacement::Refused && ReactInstance::isCurrentThreadInvalidated()) {
            throw NativeError(NativeError::Kind::Error,
                              "this run of the bundle was replaced by a reload");
        }
        const NativeResult result = f(globalsOf(ctx), ctx);
        if (!result) {
            return 0;
        }
        pushValue(ctx, *result);
        return 1;
    } catch (const NativeError& error) {
        pushErrorObject(ctx, error.kind(), error.message());
    } catch (const BundleFileSystemError& error) {
        pushErrorObject(ctx, NativeError::Kind::Error, error.message());
    } catch (const std::exception& error) {
        pushErrorObject(ctx, NativeError::Kind::Error, error.what());
    }
    return std::nullopt;
}

// The C function behind a native function. Its frame holds no C++ object with a destructor, so
// the throw, which unwinds with longjmp, skips none.
template <NativeFunction F, AfterReplacement rule = AfterReplacement::Refused>
duk_ret_t trampoline(duk_context* ctx) {
    const std::optional<duk_ret_t> pushed = runNative(ctx, F, rule);
    if (!pushed) {
        return duk_throw(ctx);
    }
    return *pushed;
}

std::string inQuotes(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

} // namespace

// The native half of the API. Each function reads its arguments from the stack, without raising
// an engine error, and answers what the bundle gets.
struct NativeModules {
    static NativeResult log(BundleGlobals&, duk_context* ctx) {
        const std::string level = shownStringArgument(ctx, 0, "console level");
        const std::string text = shownStringArgument(ctx, 1, "console text");
        if (level == "warn" || level == "error") {
            NSLog("[JS %@] %@", level, text);
        } else {
            NSLog("[JS] %@", text);
        }
        return std::nullopt;
    }

    static NativeResult settingsGet(BundleGlobals&, duk_context* ctx) {
        const auto defaults = NSUserDefaults::standardUserDefaults();
        if (duk_is_undefined(ctx, 0)) {
            return allSettings(*defaults);
        }
        const std::string key = stringArgument(ctx, 0, "Settings.get: the key");
        auto value = defaults->objectForKey(key);
        if (value && nestsDeeperThan(*value, kMaxValueNesting)) {
            throw NativeError(NativeError::Kind::RangeError,
                              "Settings.get: the value of " + inQuotes(key) +
                                  " nests deeper than " + std::to_string(kMaxValueNesting) +
                                  " levels of arrays and objects and cannot be read");
        }
        return value;
    }

    // Every default that fits in one answer; the others stay stored, so that one value that
    // something else stored too deep does not make every call fail.
    static Value allSettings(const NSUserDefaults& defaults) {
        NSDictionary all = defaults.dictionaryRepresentation();
        for (auto entry = all.begin(); entry != all.end();) {
            if (nestsDeeperThan(entry->second, kMaxValueNesting - 1)) {
                NSLog("Settings.get() leaves out %@: its value nests deeper than %d levels of "
                      "arrays and objects",
                      inQuotes(entry->first), kMaxValueNesting - 1);
                entry = all.erase(entry);
            } else {
                ++entry;
            }
        }
        return Value(std::move(all));
    }

    static NativeResult settingsSet(BundleGlobals&, duk_context* ctx) {
        // Read every value before the first write, so that a bad one writes nothing.
        Value values = [ctx] {
            try {
                return readValue(ctx, 0);
            } catch (const NativeError& error) {
                throw NativeError(error.kind(), "Settings.set: " + error.message());
            }
        }();
        if (!values.asDictionary()) {
            throw NativeError(NativeError::Kind::TypeError,
                              "Settings.set: expects an object of keys and values");
        }
        std::vector<NSUserDefaults::Change> changes;
        for (auto& [key, value] : std::get<NSDictionary>(std::move(values).storage())) {
            changes.emplace_back(key, std::move(value));
        }
        applySettingsChanges("Settings.set", std::move(changes));
        return std::nullopt;
    }

    static NativeResult settingsRemove(BundleGlobals&, duk_context* ctx) {
        // The keys are arguments, at least one; every key is read before the one write.
        const duk_idx_t count = std::max<duk_idx_t>(duk_get_top(ctx), 1);
        std::vector<NSUserDefaults::Change> changes;
        for (duk_idx_t i = 0; i < count; ++i) {
            changes.emplace_back(stringArgument(ctx, i, "Settings.remove: the key"), std::nullopt);
        }
        applySettingsChanges("Settings.remove", std::move(changes));
        return std::nullopt;
    }

    // One write for the whole call. The run is checked again under the store's lock, so that a
    // run that a reload replaced while the call was on its way changes nothing after the reload.
    static void applySettingsChanges(std::string_view call,
                                     std::vector<NSUserDefaults::Change> changes) {
        bool current = false;
        try {
            current = NSUserDefaults::standardUserDefaults()->applyChanges(
                std::move(changes), [] { return !ReactInstance::isCurrentThreadInvalidated(); });
        } catch (const NSUserDefaultsSaveError& error) {
            throw NativeError(NativeError::Kind::Error, std::string(call) + ": " + error.what());
        }
        if (!current) {
            throw NativeError(NativeError::Kind::Error,
                              "this run of the bundle was replaced by a reload");
        }
    }

    static NativeResult writeFile(BundleGlobals& globals, duk_context* ctx) {
        globals.files_.writeFile(
            stringArgument(ctx, 0, "NativeModules.FileSystem.writeFile: the URL"),
            stringArgument(ctx, 1, "NativeModules.FileSystem.writeFile: the text"));
        return std::nullopt;
    }

    static NativeResult makeDirectory(BundleGlobals& globals, duk_context* ctx) {
        globals.files_.makeDirectory(
            stringArgument(ctx, 0, "NativeModules.FileSystem.makeDirectory: the URL"),
            duk_get_boolean(ctx, 1) ? BundleFileSystem::Intermediates::Create
                                    : BundleFileSystem::Intermediates::MustExist);
        return std::nullopt;
    }

    static NativeResult deleteItem(BundleGlobals& globals, duk_context* ctx) {
        globals.files_.deleteItem(
            stringArgument(ctx, 0, "NativeModules.FileSystem.deleteItem: the URL"));
        return std::nullopt;
    }

    static NativeResult addListener(BundleGlobals& globals, duk_context* ctx) {
        globals.linking_.addListener(shownStringArgument(ctx, 0, "the event name"));
        return std::nullopt;
    }

    static NativeResult removeListeners(BundleGlobals& globals, duk_context* ctx) {
        globals.linking_.removeListeners(static_cast<int>(duk_get_int(ctx, 0)));
        return std::nullopt;
    }

    static NativeResult reload(BundleGlobals&, duk_context* ctx) {
        if (!requestReloadFromJS(
                shownStringArgument(ctx, 0, "NativeModules.ModuleHost.reload: the reason"))) {
            throw NativeError(NativeError::Kind::Error,
                              "NativeModules.ModuleHost.reload: nothing in this process can "
                              "reload");
        }
        return std::nullopt;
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
        {"log", trampoline<NativeModules::log, AfterReplacement::Allowed>, 2},
        {"settingsGet", trampoline<NativeModules::settingsGet>, 1},
        {"settingsSet", trampoline<NativeModules::settingsSet>, 1},
        {"settingsRemove", trampoline<NativeModules::settingsRemove>, DUK_VARARGS},
        {"writeFile", trampoline<NativeModules::writeFile>, 2},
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
    pushOptionalString(ctx_, documentDirectoryURL());
    duk_put_prop_string(ctx_, native, "documentDirectoryURL");
    pushOptionalString(ctx_, shortVersion());
    duk_put_prop_string(ctx_, native, "shortVersion");
    duk_push_int(ctx_, kMaxValueNesting);
    duk_put_prop_string(ctx_, native, "maxNesting");

    CHECK_EQ(duk_pcall(ctx_, 2), DUK_EXEC_SUCCESS) << duk_safe_to_stacktrace(ctx_, -1);
    duk_put_prop_string(ctx_, -2, kPreludeKey);
    duk_pop(ctx_); // the stash
}

void BundleGlobals::runApplication(const std::string& moduleName,
                                   const std::optional<NSDictionary>& initialProperties) {
    callPrelude("runApplication", moduleName, Value(initialProperties.value_or(NSDictionary{})));
}

void BundleGlobals::emit(const std::string& eventName, const Value& body) {
    callPrelude("emit", eventName, body);
}

void BundleGlobals::callPrelude(const char* function, const std::string& name, const Value& value) {
    const duk_idx_t top = duk_get_top(ctx_);
    duk_push_global_stash(ctx_);
    duk_get_prop_string(ctx_, -1, kPreludeKey);
    duk_get_prop_string(ctx_, -1, function);
    pushText(ctx_, name);
    try {
        pushValue(ctx_, value);
    } catch (const NativeError& error) {
        duk_set_top(ctx_, top);
        throw JSError(error.message());
    }
    if (duk_pcall(ctx_, 2) != DUK_EXEC_SUCCESS) {
        duk_remove(ctx_, -2);
        duk_remove(ctx_, -2);
        throwJSErrorFromTop(ctx_);
    }
    duk_set_top(ctx_, top);
}
