#include "platform/sdl/sdl_renderer.h"

#include <SDL.h>

#include <cstring>

#include "platform/sdl/sdl_maths.h"
#include "platform/system/gpu.h"

namespace sg {
namespace {

// An OpenGL that rasterises on the processor (Mesa's llvmpipe under Xvfb or
// in a virtual machine) costs about ten times SDL's own software renderer
// for the same frames.
bool OnSoftwareGl(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const auto* name = reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                    std::strstr(name, "Software Rasterizer"));
}

}  // namespace

SDL_Renderer* CreateRenderer(SDL_Window* window) {
    // Without this, SDL would put the software renderer's frames through OpenGL again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool chosen = asked && *asked;
    if (chosen || MayHaveGpu()) {
        if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)) {
            if (chosen || !OnSoftwareGl(r)) return r;
            SDL_DestroyRenderer(r);
        }
    }
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE)) return r;
    // Some window systems (Wayland) give SDL no plain window pixels to draw
    // into: then whatever renderer works, an OpenGL on the processor included.
    return SDL_CreateRenderer(window, -1, 0);
}

bool CopyLetterboxed(SDL_Renderer* renderer, SDL_Texture* frame, int outW, int outH) {
    const PixelRect box = Letterbox(outW, outH);
    const SDL_Rect dst{box.x, box.y, box.w, box.h};
    // Only the bars are cleared: the frame covers the rest, and clearing the
    // whole output costs the software renderer as much again.
    const SDL_Rect bars[2] = {
        box.x > 0 ? SDL_Rect{0, 0, box.x, outH} : SDL_Rect{0, 0, outW, box.y},
        box.x > 0 ? SDL_Rect{box.x + box.w, 0, outW - box.x - box.w, outH}
                  : SDL_Rect{0, box.y + box.h, outW, outH - box.y - box.h},
    };
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    return SDL_RenderFillRects(renderer, bars, 2) == 0 && SDL_RenderCopy(renderer, frame, nullptr, &dst) == 0;
}

}  // namespace sg
