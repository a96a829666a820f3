#pragma once

#include <string>
#include <system_error>

// The application's data container (home). Set once at start-up, before other threads run;
// read from any thread. Without a setting: $XDG_DATA_HOME/<bundle identifier> when
// XDG_DATA_HOME is an absolute path (a relative one is ignored, as the XDG Base Directory rules
// say), else $HOME/.local/share/<bundle identifier>; absolute and normalised as
// absoluteNormalizedPath makes it.
std::string NSHomeDirectory();
void setHomeDirectory(std::string path);

// The path made absolute against the working directory and normalised: no "." or ".."
// components, no repeated or trailing slash, so that the bundle's file system, which refuses
// such components, takes every path below it. Sets error when the working directory cannot be
// read. Any thread.
std::string absoluteNormalizedPath(const std::string& path, std::error_code& error);
