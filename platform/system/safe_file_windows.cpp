#include <windows.h>
// windows.h names ReplaceFileW ReplaceFile; the game's own comes below.
#undef ReplaceFile

#include <algorithm>
#include <cstdio>
#include <random>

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
    static const char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 rng{::GetTickCount64() ^ (uint64_t{::GetCurrentProcessId()} << 32)};
    std::string suffix = kTempInfix;
    for (size_t i = 0; i < kTempRandom; ++i) suffix += kAlnum[rng() % (sizeof kAlnum - 1)];
    return target + Wide(suffix);
}

// Links (symbolic links, junctions) are never read or written through.
constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;

std::string FolderOf(const std::string& path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? "." : path.substr(0, cut);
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
    if (info.dwFileAttributes & kNotAFile) return FileRead::Unreadable;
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

bool MayHoldSmallFile(const std::string& path, size_t limit) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &info)) return true;
    const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return !(info.dwFileAttributes & kNotAFile) && size <= limit;
}

// Who made a link is not told as plainly here as on POSIX systems: links
// and junctions are never followed.
std::string FollowOwnLinks(const std::string& path) {
    const DWORD a = ::GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) ? "" : path;
}

void ReplaceFile(const std::string& path, const std::vector<uint8_t>& data) {
    const std::wstring target = Wide(path);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    const bool exists = ::GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &info) != 0;
    // A read-only file stays as it is, as a write in place would leave it.
    if (exists && (info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | kNotAFile)))
        throw GameError("Impossible d'écrire " + path);

    std::wstring tmp;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD refusal = 0;
    for (int i = 0; i < 100 && h == INVALID_HANDLE_VALUE; ++i) {
        tmp = TemporaryName(target);
        h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && (refusal = ::GetLastError()) != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        // A folder that takes no new file may still hold a writable file:
        // then the old way, in place, is the only way to keep the change.
        // Not on a full disk: the file is emptied first and could stay so.
        HANDLE in = INVALID_HANDLE_VALUE;
        if (exists && refusal == ERROR_ACCESS_DENIED)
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

// A named semaphore of one, one per folder (named after its full path, in
// capitals as the folder ignores case): like the lock on the folder on
// Linux, it needs no file, so it works in a folder that takes none. Not a
// mutex: a thread holding a mutex would take it again. Windows removes the
// semaphore with its last handle, so a game killed while holding it leaves
// no lock behind once the games waiting on it give up.
FileLock::FileLock(const std::string& path, int waitMs, Host* clock) {
    const std::wstring folder = Wide(FolderOf(path));
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return;
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (wchar_t c : full) hash = (hash ^ static_cast<uint16_t>(c)) * 1099511628211ull;
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\shooting-gallery-save-%016llx", static_cast<unsigned long long>(hash));
    HANDLE m = ::CreateSemaphoreW(nullptr, 1, 1, name);
    if (!m) return;
    bool failed = false;
    const bool done = RetryFor(waitMs, clock, [&] {
        const DWORD got = ::WaitForSingleObject(m, 0);
        if (got == WAIT_OBJECT_0) return true;
        failed = got != WAIT_TIMEOUT;
        return failed;
    });
    if (done && !failed) {
        handle_ = reinterpret_cast<intptr_t>(m);
        state_ = State::Held;
        return;
    }
    if (!done) state_ = State::Busy;
    ::CloseHandle(m);
}

FileLock::~FileLock() {
    if (state_ != State::Held) return;
    HANDLE m = reinterpret_cast<HANDLE>(handle_);
    ::ReleaseSemaphore(m, 1, nullptr);
    ::CloseHandle(m);
}

void RemoveStaleTemporaries(const std::string& path) {
    const std::string folder = FolderOf(path);
    const auto cut = path.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    WIN32_FIND_DATAW e{};
    HANDLE h = ::FindFirstFileExW(Wide(folder + "\\" + name + kTempInfix + "*").c_str(), FindExInfoBasic, &e,
                                  FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string entry = Utf8(e.cFileName);
        if (IsTempName(entry, name) && !(e.dwFileAttributes & kNotAFile))
            ::DeleteFileW(Wide(folder + "\\" + entry).c_str());
    } while (::FindNextFileW(h, &e));
    ::FindClose(h);
}

}  // namespace sg
