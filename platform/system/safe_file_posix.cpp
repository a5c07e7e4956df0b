#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"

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

std::string FolderOf(const std::string& path) {
    const auto cut = path.find_last_of('/');
    return cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
}

}  // namespace

FileRead ReadSmallFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    out.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? FileRead::Missing : FileRead::Unreadable;
    if (!S_ISREG(st.st_mode)) return FileRead::Unreadable;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileRead::Unreadable;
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

void TouchFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

void ReplaceFile(const std::string& path, const std::vector<uint8_t>& data) {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // A file the player may not write stays as it is, as a write in place would leave it.
    if (exists && ::access(path.c_str(), W_OK) != 0) throw GameError("Impossible d'écrire " + path);
    const mode_t perms = exists ? (st.st_mode & 07777) : 0644;
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        // A folder that takes no new file may still hold a writable file:
        // then the old way, in place, is the only way to keep the change.
        const int in = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        const bool done = in >= 0 && WriteAllAndSync(in, data);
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

}  // namespace sg
