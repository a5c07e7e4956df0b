#pragma once
// The real game's host: SDL2 for the window, the pointer, the clock and the
// sound device.
#include <memory>

#include "platform/host.h"

namespace sg {
std::unique_ptr<Host> MakeSdlHost();
}  // namespace sg
