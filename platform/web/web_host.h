#pragma once
// The browser's host: a canvas for the frames, the page's pointer, the
// browser's clock, Web Audio for the sound device, and the program folder in
// the browser's storage. Its JavaScript side is web_host.js.
#include <memory>
#include <string>

#include "platform/host.h"

namespace sg {

std::unique_ptr<Host> MakeWebHost();

// Tells the page that the game has ended with this exit status.
void EndWebGame(int status);

// The replay file the page was asked to show (« Voir un replay », or a file
// dropped on the canvas), put into the page's memory for this start only:
// its path, or empty for a game.
std::string WebReplayToWatch();
// A watched replay is over: left with a click (status 0), the page goes back
// to the game; refused or broken, its message stays with a way back.
void EndWebReplay(int status);

}  // namespace sg
