#include <windows.h>

#include "platform/files.h"
#include "platform/safe_file.h"
#include "platform/system/windows_text.h"

namespace sg {

// Windows folders ignore letter case themselves; the name is put in the
// system's separators and, where a part exists, in its spelling on disk,
// so the game names its files alike on every system.
std::string ResolvePath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    for (const std::string& part : NameParts(name)) {
        std::string next = path + "\\" + part;
        WIN32_FIND_DATAW found{};
        HANDLE h = part.find_first_of("*?") == std::string::npos
                       ? ::FindFirstFileExW(Wide(next).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                            nullptr, 0)
                       : INVALID_HANDLE_VALUE;
        if (h != INVALID_HANDLE_VALUE) {
            next = path + "\\" + Utf8(found.cFileName);
            ::FindClose(h);
        }
        path = next;
    }
    return path;
}

bool IsRegularFile(const std::string& path) {
    const DWORD a = ::GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    return ReadSmallFile(path, out, limit) == FileRead::Read;
}

}  // namespace sg
