/*
 * Asks the Wayland client library, opened on the first call, for the display's error; without the
 * library or its function, answers false.
 */
#include "platform/system/library.h"
#include "platform/system/window_system.h"

namespace sg {

bool WaylandConnectionLost(void* display) {
    using GetError = int (*)(void* display);
    static void* const lib = OpenLibrary("libwayland-client.so.0");
    static const auto getError = lib ? reinterpret_cast<GetError>(LibraryFunction(lib, "wl_display_get_error")) : nullptr;
    return getError && getError(display) != 0;
}

}  // namespace sg
