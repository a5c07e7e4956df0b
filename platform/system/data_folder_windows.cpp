#include <windows.h>

#include <string>

#include "platform/system/data_folder.h"
#include "platform/system/windows_text.h"

namespace sg {

std::string PlayerDataFolder() {
    // The roaming application data, as Windows games keep their scores.
    wchar_t buf[MAX_PATH];
    const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", buf, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "";
    return Utf8(std::wstring(buf, n)) + "\\Shooting Gallery";
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    const std::wstring wide = Wide(path);
    const DWORD attrs = ::GetFileAttributesW(wide.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const auto cut = path.find_last_of("\\/");
    // "C:" and "\\server\share" are not folders to make.
    if (cut != std::string::npos && cut > 2 && !MakeFolders(path.substr(0, cut))) return false;
    return ::CreateDirectoryW(wide.c_str(), nullptr) != 0 || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool CanReplaceFile(const std::string& path) {
    // Rights come from access lists: asking is the only sure answer.
    const std::wstring wide = Wide(path);
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return false;
    const auto cut = path.find_last_of("\\/");
    const std::wstring probe = Wide((cut == std::string::npos ? std::string(".") : path.substr(0, cut)) +
                                    "\\.shooting-gallery-probe");
    h = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

}  // namespace sg
