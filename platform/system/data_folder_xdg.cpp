/*
 * Names the player's data folder from the environment or the password database, creates folders,
 * and judges from permissions alone whether a file can be replaced. Naming a folder does not
 * create it; MakeFolders does that.
 */
#include "platform/system/data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace sg {
namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    // No HOME (a service, a bare session): the password database knows.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "";
}

}  // namespace

std::string PlayerDataFolder() {
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/shooting-gallery";
    const std::string home = HomeFolder();
    return home.empty() ? "" : home + "/.local/share/shooting-gallery";
}

bool MakeFolders(const std::string& path) {
    struct stat st {};
    if (path.empty()) return false;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto cut = path.find_last_of('/');
    // Parents come first: for "/a/b/c" where only "/a" exists, the inner call makes "/a/b". A
    // slash at position 0 ends the recursion at the root.
    if (cut != std::string::npos && cut > 0 && !MakeFolders(path.substr(0, cut))) return false;
    // EEXIST counts as success, since another process may have made the folder after the stat.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool CanReplaceFile(const std::string& path) {
    if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), W_OK) == 0;
    const auto cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
    // Adding a file takes both write and search permission on the folder.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace sg
