#pragma once
// The system's clock read as the player's calendar. One file per system.
#include "platform/host.h"

namespace sg {

// Now, in local time with the offset the system's time zone gives it.
LocalTime SystemLocalNow();

}  // namespace sg
