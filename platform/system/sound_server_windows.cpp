/*
 * Answers no on Windows without asking the system anything.
 */
#include "platform/system/sound_server.h"

namespace sg {

bool PipeWireServesPulseAudio() { return false; }

}  // namespace sg
