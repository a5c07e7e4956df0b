/*
 * Finds files whose names may differ in letter case from those on disk, and reads them whole.
 * ResolvePath corrects a name one part at a time, each looked up in the folder resolved so far.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "platform/files.h"

namespace sg {
namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool Exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ResolvePath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    for (const std::string& part : NameParts(name)) {
        std::string next = path + "/" + part;
        // The exact spelling wins, and the folder is listed only without it. If no entry matches
        // either, the part stays as given, so a file yet to be made still gets a path.
        if (!Exists(next)) {
            if (DIR* d = ::opendir(path.empty() ? "/" : path.c_str())) {
                while (dirent* e = ::readdir(d))
                    if (SameIgnoringCase(e->d_name, part)) {
                        next = path + "/" + e->d_name;
                        break;
                    }
                ::closedir(d);
            }
        }
        path = next;
    }
    return path;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    out.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > limit) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.resize(static_cast<size_t>(st.st_size));
    const size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
    std::fclose(f);
    // A file that shrank after its size was taken gives a short read and false, with out left at
    // the full size.
    return got == out.size();
}

}  // namespace sg
