/*
 * Lists a folder in whatever order readdir gives, and removes files with unlink, which takes away
 * a symbolic link itself and not its target.
 */
#include <dirent.h>
#include <unistd.h>

#include <cstring>

#include "platform/system/folder_list.h"

namespace sg {

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace sg
