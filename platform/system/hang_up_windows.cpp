#include "platform/system/hang_up.h"

namespace sg {

// No such signal: closing the console ends the game as the system ends it.
void CatchHangUp() {}
bool HungUp() { return false; }

}  // namespace sg
