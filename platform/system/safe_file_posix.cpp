#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/errors.h"
#include "platform/safe_file.h"

namespace sg {

void (*gBeforeFileReplace)() = nullptr;

namespace {

bool WriteAllAndSync(int fd, const std::vector<uint8_t>& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0;
}

// Writes data over the start of the open file, which holds size bytes; if
// that fails part-way (the disk filled), puts the old bytes back, which
// takes no new space.
bool WriteInPlace(int fd, const std::vector<uint8_t>& data, size_t size) {
    std::vector<uint8_t> old(size);
    if (::pread(fd, old.data(), size, 0) != static_cast<ssize_t>(size)) return false;
    if (WriteAllAndSync(fd, data)) return true;
    const bool restored = ::pwrite(fd, old.data(), size, 0) == static_cast<ssize_t>(size) &&
                          ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0;
    static_cast<void>(restored);
    return false;
}

std::string FolderOf(const std::string& path) {
    const auto cut = path.find_last_of('/');
    return cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
}

std::string NameOf(const std::string& path) {
    const auto cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Opens what is at path only if it is a regular file: never through a link,
// and never waiting on a pipe. -1 with errno set otherwise.
int OpenRegular(const std::string& path, int flags) {
    // Looked at first: opening a device may act on it.
    struct stat at {};
    if (::lstat(path.c_str(), &at) != 0) return -1;
    if (!S_ISREG(at.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

}  // namespace

FileRead ReadSmallFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    out.clear();
    const int fd = OpenRegular(path, O_RDONLY);
    if (fd < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Unreadable;
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || out.size() + static_cast<size_t>(n) > limit) {
            ::close(fd);
            return FileRead::Unreadable;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return FileRead::Read;
}

bool MayHoldSmallFile(const std::string& path, size_t limit) {
    struct stat st {};
    // Nothing there, or a folder the player may not look into: no one
    // else's file is in the way, and reading or saving fails on its own.
    if (::lstat(path.c_str(), &st) != 0) return true;
    return S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= limit;
}

std::string FollowOwnLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 16; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        if (st.st_uid != ::geteuid()) return "";
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<size_t>(n) >= to.size()) return "";
        to.resize(static_cast<size_t>(n));
        at = to[0] == '/' ? to : FolderOf(at) + "/" + to;
    }
    return "";  // links in a ring
}

void ReplaceFile(const std::string& path, const std::vector<uint8_t>& data) {
    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) throw GameError("Pas un fichier ordinaire : " + path);
    // A file the player may not write stays as it is, as a write in place would leave it.
    if (exists && ::access(path.c_str(), W_OK) != 0) throw GameError("Impossible d'écrire " + path);
    const mode_t perms = exists ? (st.st_mode & 07777) : 0644;
    std::string tmp = path + kTempInfix + std::string(kTempRandom, 'X');
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        // A folder that takes no new file may still hold a writable file:
        // then the old way, in place, is the only way to keep the change.
        // Not into a file that other names share: that would change them
        // too; and not on a full disk, where it could stop half-way.
        const bool refused = errno == EACCES || errno == EPERM;
        const int in = exists && refused ? OpenRegular(path, O_RDWR) : -1;
        struct stat now {};
        const bool alone = in >= 0 && ::fstat(in, &now) == 0 && now.st_nlink == 1;
        const bool done = alone && WriteInPlace(in, data, static_cast<size_t>(now.st_size));
        if (in >= 0 && ::close(in) == 0 && done) return;
        throw GameError("Impossible d'écrire " + path);
    }
    const bool written = ::fchmod(fd, perms) == 0 && WriteAllAndSync(fd, data);
    if (::close(fd) != 0 || !written) {
        ::unlink(tmp.c_str());
        throw GameError("Impossible d'écrire " + path);
    }
    if (gBeforeFileReplace) gBeforeFileReplace();
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw GameError("Impossible de remplacer " + path);
    }
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The lock is on the folder that holds the file: it needs no file of its
// own, so it works in a folder that takes no new file, and it stays the
// same lock while the file itself is replaced by a rename.
FileLock::FileLock(const std::string& path, int waitMs, Host* clock) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    bool failed = false;
    const bool done = RetryFor(waitMs, clock, [&] {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        failed = errno != EWOULDBLOCK && errno != EINTR;
        return failed;
    });
    if (done && !failed) {
        handle_ = fd;
        state_ = State::Held;
        return;
    }
    if (!done) state_ = State::Busy;
    ::close(fd);
}

FileLock::~FileLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing releases the lock
}

void RemoveStaleTemporaries(const std::string& path) {
    const std::string folder = FolderOf(path), name = NameOf(path);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (!IsTempName(entry, name)) continue;
        // Only what this player's games made: a regular file of theirs.
        const std::string p = folder + "/" + entry;
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(p.c_str());
    }
    ::closedir(d);
}

}  // namespace sg
