#pragma once
// The game takes no typed text: an empty compose table spares the input
// method the locale's (half a megabyte to parse while the player waits for
// the menu). One file per system.

namespace sg {

// Names an empty compose table for the input method, before the display
// opens, unless the player named one.
void UseEmptyComposeTable();

}  // namespace sg
