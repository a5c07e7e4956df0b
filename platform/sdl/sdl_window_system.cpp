#include "platform/sdl/sdl_window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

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

namespace {

// From the X library SDL itself runs on, so that the game needs neither its
// headers nor a link to it. SDL's own desktop-wide position on X is the one
// it last read, and only a real mouse's motion makes it read again.
using QueryPointer = int (*)(void* display, unsigned long window, unsigned long* root, unsigned long* child,
                             int* rootX, int* rootY, int* x, int* y, unsigned int* buttons);

bool AskX(const SDL_SysWMinfo& info, int& x, int& y) {
    static void* const lib = OpenLibrary("libX11.so.6");
    static const auto query = lib ? reinterpret_cast<QueryPointer>(LibraryFunction(lib, "XQueryPointer")) : nullptr;
    if (!query) return false;
    // SDL's record of an X window: the display connection, then the window.
    struct {
        void* display;
        unsigned long window;
    } xw;
    static_assert(sizeof xw <= sizeof info.info.dummy);
    std::memcpy(&xw, info.info.dummy, sizeof xw);
    unsigned long root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned int buttons = 0;
    return query(xw.display, xw.window, &root, &child, &rootX, &rootY, &x, &y, &buttons) != 0;
}

}  // namespace

bool PointerInWindow(SDL_Window* window, int& x, int& y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info)) return false;
    if (info.subsystem == SDL_SYSWM_X11) {
        if (!AskX(info, x, y)) return false;
    } else if (info.subsystem == SDL_SYSWM_WINDOWS) {
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(window, &wx, &wy);
        x = gx - wx;
        y = gy - wy;
    } else {
        return false;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return x >= 0 && y >= 0 && x < w && y < h;
}

}  // namespace sg
