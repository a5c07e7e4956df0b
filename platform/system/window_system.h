#pragma once
// What the window system itself says where SDL does not: one file per window
// system, chosen by the build. Each is asked through the library SDL already
// runs on, opened at run time, so the game needs neither its headers nor a
// link to it.

namespace sg {

// X11: where the pointer is now, in the coordinates of window on display
// (SDL's own desktop-wide position on X is the one it last read, and only a
// real mouse's motion makes it read again). False when X cannot say.
bool X11PointerInWindow(void* display, unsigned long window, int& x, int& y);

// X11: lost() runs when a connection to the X server breaks, before the
// handler that was there (Xlib's own prints why and ends the program).
void X11OnConnectionLost(void (*lost)());

// Wayland: true once the connection to the compositor has failed.
bool WaylandConnectionLost(void* display);

}  // namespace sg
