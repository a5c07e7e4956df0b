// The lock a save takes, between the page's tabs: the file is read again
// from the browser's storage once it is held, since another tab may have
// stored a new one after this tab read its copy (web_host.js).
#include "platform/safe_file.h"

extern "C" {
int sg_web_lock_folder(const char* path, int waitMs);
void sg_web_unlock_folder(int id);
}

namespace sg {

FileLock::FileLock(const std::string& path, int waitMs, Host* /*clock: the page waits in its own lock request*/) {
    const int got = sg_web_lock_folder(path.c_str(), waitMs);  // its id, -1 busy, -2 no lock
    if (got >= 0) {
        handle_ = got;
        state_ = State::Held;
    } else {
        state_ = got == -1 ? State::Busy : State::Unsupported;
    }
}

FileLock::~FileLock() {
    if (handle_ >= 0) sg_web_unlock_folder(static_cast<int>(handle_));
}

}  // namespace sg
