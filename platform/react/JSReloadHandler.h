#pragma once

#include <functional>
#include <string>

// How the bundle's NativeModules.ModuleHost.reload(reason) reaches whoever can restart the runtime.
// The runtime cannot name the module host, so the module host installs the handler when the
// executable is loaded.
using JSReloadHandler = std::function<void(const std::string& reason)>;

// At load time (or in a test); nullptr removes the handler. Any thread.
void setJSReloadHandler(JSReloadHandler handler);

// Hands the request to the installed handler; false when there is none. Any thread.
bool requestReloadFromJS(const std::string& reason);
