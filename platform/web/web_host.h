#pragma once
// The browser's host: a canvas for the frames, the page's pointer, the
// browser's clock, Web Audio for the sound device, and the program folder in
// the browser's storage. Its JavaScript side is web_host.js.
#include <memory>

#include "platform/host.h"

namespace sg {

std::unique_ptr<Host> MakeWebHost();

// Tells the page that the game has ended with this exit status.
void EndWebGame(int status);

}  // namespace sg
