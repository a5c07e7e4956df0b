#pragma once
// The real game's host: SDL2 for the window, the pointer and the clock,
// SDL2_mixer for the sound device.
#include <memory>

#include "platform/host.h"

namespace sg {
std::unique_ptr<Host> MakeSdlHost();
}  // namespace sg
