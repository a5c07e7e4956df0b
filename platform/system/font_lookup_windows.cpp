#include <windows.h>

#include "platform/errors.h"
#include "platform/system/font_lookup.h"
#include "platform/system/program_folder.h"
#include "platform/system/windows_text.h"

namespace sg {
namespace {

// The game carries this face beside it for a Windows without any of them.
const char kBundledFont[] = "DejaVuSansCondensed-Bold.ttf";

bool IsFile(const std::wstring& path) {
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring FontsFolder() {
    wchar_t windows[MAX_PATH];
    const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(windows, n) + L"\\Fonts\\" : L"C:\\Windows\\Fonts\\";
}

// Installed faces are listed in the registry by their full names ("Impact
// (TrueType)"); per-user ones (HKCU) with full paths, the machine's by a
// name in the fonts folder.
std::wstring Installed(const std::wstring& name) {
    static const wchar_t kKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        wchar_t file[MAX_PATH];
        DWORD size = sizeof file;
        if (::RegGetValueW(root, kKey, name.c_str(), RRF_RT_REG_SZ, nullptr, file, &size) != ERROR_SUCCESS) continue;
        std::wstring path = file;
        if (path.find(L'\\') == std::wstring::npos) path = FontsFolder() + path;
        if (IsFile(path)) return path;
    }
    return {};
}

}  // namespace

std::string FindFontFile(const std::string& face) {
    // Heaviest first, as on Linux: the bold cut before the regular one.
    for (const auto& family : FamiliesToTry(face))
        for (const char* cut : {" Bold", ""})
            for (const char* kind : {" (TrueType)", " (OpenType)"}) {
                const std::wstring path = Installed(Wide(family + cut + kind));
                if (!path.empty()) return Utf8(path);
            }
    const std::string bundled = ExecutableFolder() + "\\" + kBundledFont;
    if (IsFile(Wide(bundled))) return bundled;
    throw GameError("Aucune police pour « " + face + " »");
}

void ReleaseFontLookup() {}

}  // namespace sg
