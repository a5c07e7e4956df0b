#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/system/compose.h"

namespace sg {

void UseEmptyComposeTable() {
    if (std::getenv("XCOMPOSEFILE")) return;
    // Not /dev/null: xkbcommon (Wayland) maps the file, which /dev/null
    // refuses, and says so on stderr. A table of one comment suits it and
    // Xlib alike; it lives in memory for as long as the process, and a
    // program it starts (a message box) inherits it under the same name.
    const int fd = ::memfd_create("compose", 0);
    static const char kTable[] = "# no compose sequences\n";
    if (fd < 0 || ::write(fd, kTable, sizeof kTable - 1) != static_cast<ssize_t>(sizeof kTable - 1)) {
        if (fd >= 0) ::close(fd);
        return;
    }
    ::setenv("XCOMPOSEFILE", ("/proc/self/fd/" + std::to_string(fd)).c_str(), 0);
}

}  // namespace sg
