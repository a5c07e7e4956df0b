#pragma once
// What SDL does not tell the game about the window system itself.
struct SDL_Window;

namespace sg {
// True when the connection to the window system has failed: a Wayland
// compositor that quit or crashed. SDL then only posts a quit, as if the
// player had asked for one.
bool WindowSystemLost(SDL_Window* window);
}  // namespace sg
