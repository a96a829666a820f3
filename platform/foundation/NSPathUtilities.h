#pragma once

#include <string>

// The application's data container (home). Set once at start-up, before other threads run;
// read from any thread. Without a setting: $XDG_DATA_HOME/<bundle identifier>, else
// ~/.local/share/<bundle identifier>.
std::string NSHomeDirectory();
void setHomeDirectory(std::string path);
