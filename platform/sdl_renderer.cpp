#include "platform/sdl_renderer.h"

#include <SDL.h>
#include <unistd.h>

#include <cstring>

namespace sg {
namespace {

bool HasGpuDevice() {
    return ::access("/dev/dri", F_OK) == 0 || ::access("/dev/nvidia0", F_OK) == 0 ||
           ::access("/dev/nvidiactl", F_OK) == 0;
}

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
    if (chosen || HasGpuDevice()) {
        if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)) {
            if (chosen || !OnSoftwareGl(r)) return r;
            SDL_DestroyRenderer(r);
        }
    }
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace sg
