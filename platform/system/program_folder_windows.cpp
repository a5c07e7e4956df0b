/*
 * Gets the executable's path from Windows and cuts off the file name.
 */
#include <windows.h>

#include "platform/system/program_folder.h"
#include "platform/system/windows_text.h"

namespace sg {

std::string ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return ".";
        // A path cut short returns the full buffer size; one that fits returns less, its ending
        // null not counted.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);  // a long path: try again with room
    }
    const auto cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? "." : Utf8(path.substr(0, cut));
}

}  // namespace sg
