#pragma once
// The terminal the game was started from closing, or the session ending,
// ends the game as the close box does: a best waiting to be saved is saved.
// SIGQUIT (Ctrl+\) keeps its core dump, after that save.

namespace sg {

// From now on a hang-up is kept for HungUp instead of ending the process at
// once, and so is a quit while a best waits (HoldQuit). One the player
// chose to ignore (nohup) stays ignored.
void CatchHangUp();

// Whether a hang-up, or a quit held for the save, came since the last call.
bool HungUp();

// Whether a best waits to be saved. Without one, a quit dumps core at once,
// where the game was; with one, the game ends as at a hang-up and dumps core
// in CoreDumpIfAsked, once its last save is over. A second quit meanwhile
// dumps at once: a game that does not get there is stuck.
void HoldQuit(bool hold);

// Dumps core by the quit's own default action if a held quit asked for it.
void CoreDumpIfAsked();

}  // namespace sg
