#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/system/data_folder.h"
#include "platform/system/windows_text.h"

namespace sg {

// %APPDATA% as the player's session names it, else the system's own answer.
std::string PlayerDataFolder() {
    std::string folder;
    wchar_t env[MAX_PATH];
    const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", env, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        folder = Utf8(std::wstring(env, n));
    } else {
        PWSTR roaming = nullptr;
        if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming) == S_OK)
            folder = Utf8(roaming);
        ::CoTaskMemFree(roaming);
    }
    return folder.empty() ? "" : folder + "\\shooting-gallery";
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    const std::wstring wide = Wide(path);
    const DWORD a = ::GetFileAttributesW(wide.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const auto cut = path.find_last_of("\\/");
    // Down to a drive ("C:") or a share's root, which exist or never will.
    if (cut != std::string::npos && cut > 2 && !MakeFolders(path.substr(0, cut))) return false;
    return ::CreateDirectoryW(wide.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

// Asked of the system itself: its access rules (a folder under Program
// Files, a read-only file) are more than the attributes tell.
bool CanReplaceFile(const std::string& path) {
    const std::wstring wide = Wide(path);
    const DWORD a = ::GetFileAttributesW(wide.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
        if (a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
        HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        ::CloseHandle(h);
        return true;
    }
    // A file that goes with its handle: nothing is left in the folder.
    HANDLE h = ::CreateFileW((wide + L".new-probe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

}  // namespace sg
