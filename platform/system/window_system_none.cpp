#include "platform/system/window_system.h"

namespace sg {

// Neither window system runs here: SDL never reports them, and these are never asked.
bool X11PointerInWindow(void*, unsigned long, int&, int&) { return false; }
void X11OnConnectionLost(void (*)()) {}
bool WaylandConnectionLost(void*) { return false; }

}  // namespace sg
