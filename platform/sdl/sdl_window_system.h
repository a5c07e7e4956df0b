#pragma once
// What SDL does not tell the game about the window system itself.
struct SDL_Window;

namespace sg {
// True when the connection to the window system has failed: a Wayland
// compositor that quit or crashed. SDL then only posts a quit, as if the
// player had asked for one.
bool WindowSystemLost(SDL_Window* window);

// On X, lost() runs when the connection to the X server breaks (the server
// killed or stopped, a logout), before Xlib's own handler says so and ends
// the program with status 1: SDL hears nothing of it.
void WatchConnection(SDL_Window* window, void (*lost)());

// Where the pointer is now, in the window's coordinates, asked of the window
// system: SDL keeps the place of the last pointer event, and a window that
// moves or changes size under a still pointer sends none. False when the
// pointer is outside the window or the window system cannot say (Wayland
// tells no one where its windows are, and sends the place in the window).
bool PointerInWindow(SDL_Window* window, int& x, int& y);
}  // namespace sg
