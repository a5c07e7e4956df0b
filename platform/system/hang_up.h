#pragma once
// The terminal the game was started from closing, or the session ending,
// ends the game as the close box does: a best waiting to be saved is saved.

namespace sg {

// From now on a hang-up is kept for HungUp instead of ending the process at
// once. One the player chose to ignore (nohup) stays ignored.
void CatchHangUp();

// Whether a hang-up came since the last call.
bool HungUp();

}  // namespace sg
