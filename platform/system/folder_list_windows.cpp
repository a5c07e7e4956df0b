/*
 * Lists and removes files through the wide calls, with names turned from and to UTF-8 on the way.
 */
#include <windows.h>

#include "platform/system/folder_list.h"
#include "platform/system/windows_text.h"

namespace sg {

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW e{};
    HANDLE h = ::FindFirstFileExW(Wide(folder + "\\*").c_str(), FindExInfoBasic, &e, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return names;
    // Opening the search already yields the first entry, so it is handled before the next is asked
    // for.
    do {
        const std::string name = Utf8(e.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileW(h, &e));
    ::FindClose(h);
    return names;
}

bool RemoveFile(const std::string& path) { return ::DeleteFileW(Wide(path).c_str()) != 0; }

}  // namespace sg
