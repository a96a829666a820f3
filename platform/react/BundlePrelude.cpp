/*
 * Keeps the JavaScript source of the bundle prelude as one raw string literal and returns a view
 * of it. When called, the source puts console, AppRegistry, Linking, Settings and NativeModules on
 * global over the functions and values of native, and returns runApplication and emit for native
 * code to call later. Settings.set passes native.settingsSet a fresh copy built only from own data
 * properties, with String, Number and Boolean objects unboxed and Dates and Uint8Arrays copied.
 * Depth starts at 1 for the outer object, so with native.maxNesting at 2, {a: [[1]]} fails at
 * "a[0]", depth 3, with a RangeError.
 */
#include "platform/react/BundlePrelude.h"

namespace {

// Inside the source, console joins its arguments with spaces through describe, which tries the
// string as is, then an Error's stack, then JSON, then String, and falls back to a fixed label
// when these throw. runApplication accepts only names that registerComponent stored as own
// properties of components, then calls the provider and passes props to the function it returns.
// Each Linking listener calls native.addListener once, and its remove calls
// native.removeListeners(1) only the first time, because a second call finds no entry. emit
// ignores types other than "url", walks a copy of the subscriptions and skips an entry removed
// earlier in the same dispatch, so a listener may remove itself or another while it runs.
constexpr std::string_view kPrelude = R"js(function (global, native) {
'use strict';
var defineProperty = Object.defineProperty, keys = Object.keys, isArray = Array.isArray;
var symbolKeys = Object.getOwnPropertySymbols, isEnumerable = Object.prototype.propertyIsEnumerable;
var classOf = Object.prototype.toString, hasOwn = Object.prototype.hasOwnProperty;
var DateType = Date, Bytes = Uint8Array, ErrorType = Error, stringify = JSON.stringify;
var RangeErrorType = RangeError, TypeErrorType = TypeError, reflectApply = Reflect.apply;

function describe(value) {
    try {
        if (typeof value === 'string') return value;
        if (value instanceof ErrorType) return value.stack || String(value);
        if (value !== null && typeof value === 'object') {
            var json = stringify(value);
            if (json !== undefined) return json;
        }
        return String(value);
    } catch (e) {
        return '[unprintable ' + typeof value + ']';
    }
}

var console = {};
['log', 'info', 'debug', 'warn', 'error'].forEach(function (level) {
    console[level] = function () {
        var text = '';
        for (var i = 0; i < arguments.length; i++) text += (i ? ' ' : '') + describe(arguments[i]);
        native.log(level, text);
    };
});
global.console = console;

var components = {};
global.AppRegistry = {
    registerComponent: function (name, provider) {
        if (typeof name !== 'string')
            throw new TypeError('AppRegistry.registerComponent: the name must be a string');
        if (typeof provider !== 'function')
            throw new TypeError('AppRegistry.registerComponent: the component provider of "' +
                                name + '" must be a function');
        components[name] = provider;
        return name;
    }
};
function runApplication(name, props) {
    if (!Object.prototype.hasOwnProperty.call(components, name))
        throw new Error('"' + name + '" has not been registered: the bundle must call ' +
                        'AppRegistry.registerComponent("' + name + '", provider)');
    var component = components[name]();
    if (typeof component !== 'function')
        throw new TypeError('The component provider of "' + name + '" did not answer a function');
    component(props);
}

var subscriptions = [];
global.Linking = {
    addEventListener: function (type, listener) {
        if (type !== 'url')
            throw new TypeError('Linking.addEventListener: unknown event "' + type +
                                '"; the only event is "url"');
        if (typeof listener !== 'function')
            throw new TypeError('Linking.addEventListener: the listener must be a function');
        var entry = {listener: listener};
        subscriptions.push(entry);
        native.addListener(type);
        return {
            remove: function () {
                var index = subscriptions.indexOf(entry);
                if (index < 0) return;
                subscriptions.splice(index, 1);
                native.removeListeners(1);
            }
        };
    }
};
function emit(type, body) {
    if (type !== 'url') return;
    subscriptions.slice().forEach(function (entry) {
        if (subscriptions.indexOf(entry) >= 0) entry.listener(body);
    });
}

// A fresh copy of a value for Settings.set, with only own data properties, so that the native
// side runs no bundle code: it calls no method that the bundle could replace. path names the
// value in errors: "key", "key[2]", "key.inner"; depth counts the arrays and objects around it.
function defineData(object, key, value) {
    defineProperty(object, key,
                   {value: value, writable: true, enumerable: true, configurable: true});
}
// The primitive inside a String, Number or Boolean object, which is what JSON stores for one;
// undefined for any other object. The class only picks the candidate: the built-in valueOf
// decides, and refuses an object that merely claims the class.
var unboxers = {
    '[object String]': String.prototype.valueOf,
    '[object Number]': Number.prototype.valueOf,
    '[object Boolean]': Boolean.prototype.valueOf
};
function unboxed(value) {
    var tag = classOf.call(value);
    if (!hasOwn.call(unboxers, tag)) return undefined;
    try {
        return unboxers[tag].call(value);
    } catch (e) {
        return undefined;
    }
}
function storableCopy(value, path, depth) {
    var type = value === null ? 'null' : typeof value;
    if (type === 'string' || type === 'boolean' || type === 'number') return value;
    if (type !== 'object')
        throw new TypeErrorType('Settings.set: ' + path + ' is ' + type +
                                ', which cannot be stored');
    if (value instanceof DateType) {
        var time = value.getTime();
        if (time !== time)
            throw new TypeErrorType('Settings.set: ' + path + ' is an invalid Date');
        return new DateType(time);
    }
    if (value instanceof Bytes) return new Bytes(value);
    var primitive = unboxed(value);
    if (primitive !== undefined) return storableCopy(primitive, path, depth);
    if (depth > native.maxNesting)
        throw new RangeErrorType('Settings.set: ' + path + ' nests deeper than ' +
                                 native.maxNesting + ' levels of arrays and objects');
    var copy, i;
    if (isArray(value)) {
        copy = [];
        for (i = 0; i < value.length; i++)
            defineData(copy, i, storableCopy(value[i], path + '[' + i + ']', depth + 1));
        return copy;
    }
    var symbols = symbolKeys(value);
    for (i = 0; i < symbols.length; i++) {
        if (isEnumerable.call(value, symbols[i]))
            throw new TypeErrorType('Settings.set: ' + (path ? path + ' has' : 'the keys include') +
                                    ' a Symbol key, which cannot be stored');
    }
    copy = {};
    var names = keys(value);
    for (i = 0; i < names.length; i++) {
        var key = names[i], keyPath = path ? path + '.' + key : key;
        defineData(copy, key, storableCopy(value[key], keyPath, depth + 1));
    }
    return copy;
}

global.Settings = {
    get: function (key) {
        return key === undefined ? native.settingsGet() : native.settingsGet(key);
    },
    set: function (values) {
        if (values === null || typeof values !== 'object' || isArray(values))
            throw new TypeErrorType('Settings.set: expects an object of keys and values');
        native.settingsSet(storableCopy(values, '', 1));
    },
    remove: function () { reflectApply(native.settingsRemove, null, arguments); }
};

global.NativeModules = {
    SourceCode: {scriptURL: native.scriptURL},
    AppInfo: {shortVersion: native.shortVersion},
    FileSystem: {
        documentDirectoryURL: native.documentDirectoryURL,
        writeFile: function (url, text) { native.writeFile(url, text); },
        makeDirectory: function (url, options) {
            native.makeDirectory(url, Boolean(options && options.intermediates));
        },
        deleteItem: function (url) { native.deleteItem(url); }
    },
    ModuleHost: {
        reload: function (reason) {
            native.reload(reason === undefined ? 'Reload requested by the bundle' : String(reason));
        }
    }
};

return {runApplication: runApplication, emit: emit};
})js";

} // namespace

// The literal has static storage, so the returned view stays valid for the whole program and can
// be kept or read on any thread without copying the source.
std::string_view bundlePrelude() {
    return kPrelude;
}
