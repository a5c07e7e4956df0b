#include "platform/sdl/sdl_window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/system/library.h"

namespace sg {

bool WindowSystemLost(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    // SDL has the client library loaded already; the game does not link it.
    using GetError = int (*)(struct wl_display*);
    static void* const lib = OpenLibrary("libwayland-client.so.0");
    static const auto getError = lib ? reinterpret_cast<GetError>(LibraryFunction(lib, "wl_display_get_error")) : nullptr;
    return getError && getError(info.info.wl.display) != 0;
#else
    (void)window;
    return false;
#endif
}

}  // namespace sg
