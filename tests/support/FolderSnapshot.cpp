/*
 * Maps each entry's relative path below folder to its bytes, a folder marker or its link target;
 * the map's sorted keys make the result independent of visit order.
 */
#include "tests/support/FolderSnapshot.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::map<std::string, std::string> folderSnapshot(const fs::path& folder) {
    std::map<std::string, std::string> items;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string path = fs::relative(entry.path(), folder).string();
        // Checked before is_directory, which follows the link, so a link to a folder is recorded
        // as a link.
        if (entry.is_symlink()) {
            items[path] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            items[path] = "<folder>";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            items[path] = content.str();
        }
    }
    return items;
}
