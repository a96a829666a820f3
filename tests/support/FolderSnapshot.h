#pragma once

#include <filesystem>
#include <map>
#include <string>

// What lies below folder, each path (relative to it) with its content, "<folder>" or
// "-> target" for a link: two snapshots compare equal exactly when nothing below changed. Links
// are listed, never followed. Any thread.
std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& folder);
