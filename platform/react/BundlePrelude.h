#pragma once

#include <string_view>

// The JavaScript half of the bundle's global API (listed in BundleGlobals.cpp): the source of a
// function (global, native) that installs the globals over the native functions and answers
// {runApplication, emit}. It runs before the bundle, so it keeps its own references to the
// built-ins it needs. Any thread.
std::string_view bundlePrelude();
