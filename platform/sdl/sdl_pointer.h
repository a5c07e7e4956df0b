#pragma once
// Where the pointer is, asked of the window system at the moment of asking.
// SDL keeps the position of the last pointer event, and a window that moves
// or changes size under a still pointer sends none.
struct SDL_Window;

namespace sg {

// The pointer in the window's coordinates; false when it is outside the
// window or the window system cannot say (Wayland tells no one where its
// windows are, and sends the pointer's place in the window itself).
bool PointerInWindow(SDL_Window* window, int& x, int& y);

}  // namespace sg
