// The file-system questions of data_folder.h, for every POSIX system; the
// player's folder itself is named by data_folder_xdg.cpp or data_folder_web.cpp.
#include "platform/system/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sg {

bool MakeFolders(const std::string& path) {
    struct stat st {};
    if (path.empty()) return false;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto cut = path.find_last_of('/');
    if (cut != std::string::npos && cut > 0 && !MakeFolders(path.substr(0, cut))) return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool CanReplaceFile(const std::string& path) {
    if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), W_OK) == 0;
    const auto cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace sg
