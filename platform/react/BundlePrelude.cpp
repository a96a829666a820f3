#include "platform/react/BundlePrelude.h"

namespace {

constexpr std::string_view kPrelude = R"js(function (global, native) {
'use strict';
var defineProperty = Object.defineProperty, keys = Object.keys, isArray = Array.isArray;
var DateType = Date, Bytes = Uint8Array, ErrorType = Error, stringify = JSON.stringify;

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
        var parts = [];
        for (var i = 0; i < arguments.length; i++) parts.push(describe(arguments[i]));
        native.log(level, parts.join(' '));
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

global.NativeModules = {SourceCode: {scriptURL: native.scriptURL}};
global.Application = {nativeApplicationVersion: native.nativeApplicationVersion};

// A fresh copy of a value for Settings.set, with only own data properties, so that the native
// side runs no bundle code. path names the value in errors: "key", "key[2]", "key.inner".
function storableCopy(value, path) {
    var type = value === null ? 'null' : typeof value;
    if (type === 'string' || type === 'boolean' || type === 'number') return value;
    if (type !== 'object')
        throw new TypeError('Settings.set: ' + path + ' is ' + type + ', which cannot be stored');
    if (value instanceof DateType) {
        var time = value.getTime();
        if (time !== time) throw new TypeError('Settings.set: ' + path + ' is an invalid Date');
        return new DateType(time);
    }
    if (value instanceof Bytes) return new Bytes(value);
    var copy;
    if (isArray(value)) {
        copy = [];
        for (var i = 0; i < value.length; i++) copy.push(storableCopy(value[i], path + '[' + i + ']'));
        return copy;
    }
    copy = {};
    keys(value).forEach(function (key) {
        defineProperty(copy, key, {value: storableCopy(value[key], path ? path + '.' + key : key),
                                   writable: true, enumerable: true, configurable: true});
    });
    return copy;
}

global.Settings = {
    get: function (key) {
        return key === undefined ? native.settingsGet() : native.settingsGet(key);
    },
    set: function (values) {
        if (values === null || typeof values !== 'object' || isArray(values))
            throw new TypeError('Settings.set: expects an object of keys and values');
        native.settingsSet(storableCopy(values, ''));
    },
    remove: function (key) { native.settingsRemove(key); }
};

global.FileSystem = {
    documentDirectory: native.documentDirectory,
    writeAsString: function (uri, text) { native.writeAsString(uri, text); },
    makeDirectory: function (uri, options) {
        native.makeDirectory(uri, Boolean(options && options.intermediates));
    },
    delete: function (uri) { native.deleteItem(uri); }
};

global.reloadAppAsync = function (reason) {
    native.reload(reason === undefined ? 'Reload requested by the bundle' : String(reason));
};

return {runApplication: runApplication, emit: emit};
})js";

} // namespace

std::string_view bundlePrelude() {
    return kPrelude;
}
