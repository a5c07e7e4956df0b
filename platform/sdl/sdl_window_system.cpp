/*
 * Answers what SDL leaves out, a broken window system connection and the pointer's present place,
 * by handing SDL's native window record to the X11 or Wayland helpers. A null window or a failed
 * SDL query gives false, or no watch at all.
 */
#include "platform/sdl/sdl_window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#include "platform/system/window_system.h"

namespace sg {

namespace {

// SDL's record of an X or a Wayland window starts with the display
// connection; on X the window follows it.
struct NativeWindow {
    void* display;
    // Meaningful only on X; the Wayland path reads display alone.
    unsigned long window;
};

NativeWindow NativeOf(const SDL_SysWMinfo& info) {
    NativeWindow w;
    static_assert(sizeof w <= sizeof info.info.dummy);
    // Copying raw bytes avoids naming union members that SDL declares only for the systems it was
    // built with.
    std::memcpy(&w, info.info.dummy, sizeof w);
    return w;
}

}  // namespace

bool WindowSystemLost(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL checks this version, so it must be filled in before the query.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    return WaylandConnectionLost(NativeOf(info).display);
}

void WatchConnection(SDL_Window* window, void (*lost)()) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) X11OnConnectionLost(lost);
}

bool PointerInWindow(SDL_Window* window, int& x, int& y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info)) return false;
    if (info.subsystem == SDL_SYSWM_X11) {
        const NativeWindow w = NativeOf(info);
        if (!X11PointerInWindow(w.display, w.window, x, y)) return false;
    } else if (info.subsystem == SDL_SYSWM_WINDOWS) {
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(window, &wx, &wy);
        // Desktop to window coordinates: pointer at 500, window at 300, gives 200.
        x = gx - wx;
        y = gy - wy;
    } else {
        return false;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    // x and y are already written even when this is false; in an 800-wide window 799 is inside,
    // 800 outside.
    return x >= 0 && y >= 0 && x < w && y < h;
}

}  // namespace sg
