#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/safe_file.h"

namespace sg {

// The lock is on the folder that holds the file: it needs no file of its
// own, so it works in a folder that takes no new file, and it stays the
// same lock while the file itself is replaced by a rename.
FileLock::FileLock(const std::string& path, int waitMs, Host* clock) {
    const auto cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

}  // namespace sg
