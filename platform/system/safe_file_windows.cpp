#include <windows.h>
// windows.h names ReplaceFileW ReplaceFile; the game's own comes below.
#undef ReplaceFile

#include <algorithm>
#include <cstdio>

#include "platform/errors.h"
#include "platform/safe_file.h"
#include "platform/system/windows_text.h"

namespace sg {

void (*gBeforeFileReplace)() = nullptr;

namespace {

// Another program (an antivirus scan, a backup) may hold the file for a
// moment: such failures are tried again for about a second.
bool Passing(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

template <typename Try>
bool WithRetries(Try attempt) {
    for (int i = 0;; ++i) {
        if (attempt()) return true;
        if (i == 20 || !Passing(::GetLastError())) return false;
        ::Sleep(50);
    }
}

bool WriteAllAndFlush(HANDLE h, const std::vector<uint8_t>& data) {
    size_t done = 0;
    while (done < data.size()) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20));
        if (!::WriteFile(h, data.data() + done, chunk, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return ::FlushFileBuffers(h) != 0;
}

std::wstring TemporaryName(const std::wstring& target) {
    static unsigned counter = 0;
    wchar_t suffix[40];
    std::swprintf(suffix, 40, L".%lx%llx%x", ::GetCurrentProcessId(), ::GetTickCount64(), ++counter);
    return target + suffix;
}

}  // namespace

FileRead ReadSmallFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    out.clear();
    const std::wstring wide = Wide(path);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &info)) {
        const DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? FileRead::Missing : FileRead::Unreadable;
    }
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return FileRead::Unreadable;
    HANDLE h = INVALID_HANDLE_VALUE;
    WithRetries([&] {
        h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return h != INVALID_HANDLE_VALUE;
    });
    if (h == INVALID_HANDLE_VALUE) return FileRead::Unreadable;
    uint8_t buf[4096];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buf, sizeof buf, &n, nullptr) || out.size() + n > limit) {
            ::CloseHandle(h);
            out.clear();
            return FileRead::Unreadable;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::CloseHandle(h);
    return FileRead::Read;
}

void TouchFile(const std::string& path) {
    HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
}

void ReplaceFile(const std::string& path, const std::vector<uint8_t>& data) {
    const std::wstring target = Wide(path);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    const bool exists = ::GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &info) != 0;
    // A read-only file stays as it is, as a write in place would leave it.
    if (exists && (info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        throw GameError("Impossible d'écrire " + path);

    std::wstring tmp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 100 && h == INVALID_HANDLE_VALUE; ++i) {
        tmp = TemporaryName(target);
        h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        // A folder that takes no new file may still hold a writable file:
        // then the old way, in place, is the only way to keep the change.
        HANDLE in = INVALID_HANDLE_VALUE;
        if (exists)
            WithRetries([&] {
                in = ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
                return in != INVALID_HANDLE_VALUE;
            });
        const bool done = in != INVALID_HANDLE_VALUE && WriteAllAndFlush(in, data);
        if (in != INVALID_HANDLE_VALUE && ::CloseHandle(in) && done) return;
        throw GameError("Impossible d'écrire " + path);
    }
    const bool written = WriteAllAndFlush(h, data);
    if (!::CloseHandle(h) || !written) {
        ::DeleteFileW(tmp.c_str());
        throw GameError("Impossible d'écrire " + path);
    }
    if (gBeforeFileReplace) gBeforeFileReplace();
    // ReplaceFileW keeps the old file's attributes and access rights.
    const bool replaced = WithRetries([&] {
        return exists ? ::ReplaceFileW(target.c_str(), tmp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                       nullptr) != 0
                      : ::MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
    if (!replaced) {
        ::DeleteFileW(tmp.c_str());
        throw GameError("Impossible de remplacer " + path);
    }
}

// No lock between games yet here: a save is made as it always was, and no
// file beside it can be told to be a dead game's.
FileLock::FileLock(const std::string&, int) {}
FileLock::~FileLock() = default;

void RemoveStaleTemporaries(const std::string&) {}

}  // namespace sg
