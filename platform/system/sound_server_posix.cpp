#include "platform/system/sound_server.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace sg {

// A PulseAudio server leaves its process number in its runtime folder, and
// PipeWire's does too. Its socket cannot tell: under socket activation the
// process that listens on it is systemd.
bool PipeWireServesPulseAudio() {
    std::string folder;
    if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime && *runtime) {
        folder = runtime;
    } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        folder = std::string(xdg) + "/pulse";
    } else {
        return false;
    }
    std::ifstream pidFile(folder + "/pid");
    long pid = 0;
    if (!(pidFile >> pid) || pid <= 0) return false;
    std::ifstream commFile("/proc/" + std::to_string(pid) + "/comm");
    std::string comm;
    if (!std::getline(commFile, comm)) return false;
    return comm == "pipewire-pulse" || comm == "pipewire";
}

}  // namespace sg
