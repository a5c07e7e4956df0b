#include "platform/system/hang_up.h"

namespace sg {

// No such signals: closing the console ends the game as the system ends it.
void CatchHangUp() {}
bool HungUp() { return false; }
void HoldQuit(bool) {}
void CoreDumpIfAsked() {}

}  // namespace sg
