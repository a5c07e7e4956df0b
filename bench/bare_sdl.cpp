// The floor that the game's whole-process figures are held against: an SDL
// program that converts and presents a whole 800 x 600 x 8 frame each time,
// the way the game's host shows a frame that changed everywhere. Same
// window, same renderer choice, same streaming texture format and blend
// mode, the same palette conversion, letterbox, bars and pacing, and the
// same kind of sound device: SDL's, opened as the game opens it, the game's
// idle mixer filling it; no game, no fonts, no sounds played. When the host
// changes how it presents a whole frame or opens its sound,
// this follows, or the ratios flatter the game. What the host saves by
// converting and copying only the rows that changed is the game's own.
//
//   sg_bare_sdl [period_us]   presents one frame every period (16667: 60 Hz)
//
// Ends on a close request (SIGTERM, a window close or Alt+F4).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/palette.h"
#include "platform/sdl/sdl_maths.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/voice_mixer.h"

namespace {

void Fill(void* mixer, Uint8* out, int bytes) {
    static_cast<sg::VoiceMixer*>(mixer)->Mix(reinterpret_cast<int16_t*>(out), static_cast<uint32_t>(bytes) / 4);
}

int Fail(const char* what) {
    std::fprintf(stderr, "sg_bare_sdl: %s: %s\n", what, SDL_GetError());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const long periodUs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 16667;
    if (periodUs <= 0) {
        std::fprintf(stderr, "usage: sg_bare_sdl [period_us]\n");
        return 2;
    }
    const std::chrono::microseconds period{periodUs};

    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_AUDIO) != 0) return Fail("SDL_Init");
    // The game's device: 48000 Hz, 16-bit stereo, 512 frames, its mixer's voices silent.
    static sg::VoiceMixer mixer;
    SDL_AudioSpec want{}, have{};
    want.freq = sg::VoiceMixer::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = Fill;
    want.userdata = &mixer;
    const SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio == 0) return Fail("SDL_OpenAudioDevice");
    SDL_PauseAudioDevice(audio, 0);
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return Fail("SDL_GetDesktopDisplayMode");
    SDL_Window* window = SDL_CreateWindow(
        "bare", SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0), desktop.w, desktop.h,
        SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!window) return Fail("SDL_CreateWindow");
    SDL_Renderer* renderer = sg::CreateRenderer(window);
    if (!renderer) return Fail("SDL_CreateRenderer");
    // The window system's own format, copied and never blended.
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, sg::kScreenW, sg::kScreenH);
    if (!texture) return Fail("SDL_CreateTexture");
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_StopTextInput();
    SDL_ShowCursor(SDL_DISABLE);

    uint32_t lut[256];
    const auto& pal = sg::Palette();
    for (int i = 0; i < 256; ++i)
        lut[i] = 0xFF000000u | (uint32_t{pal[i].r} << 16) | (uint32_t{pal[i].g} << 8) | pal[i].b;

    // A frame with something in it; one band of it changes every frame.
    std::vector<uint8_t> frame(static_cast<size_t>(sg::kScreenW) * sg::kScreenH);
    for (int y = 0; y < sg::kScreenH; ++y)
        for (int x = 0; x < sg::kScreenW; ++x)
            frame[static_cast<size_t>(y) * sg::kScreenW + x] = static_cast<uint8_t>((x / 25 + y / 25) % 216);

    std::chrono::steady_clock::time_point lastPresent{};
    bool running = true;
    for (unsigned n = 0; running; ++n) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) running = false;
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F4 && (e.key.keysym.mod & KMOD_ALT)) running = false;
        }
        if (!running) break;
        std::memset(&frame[static_cast<size_t>(n % sg::kScreenH) * sg::kScreenW], static_cast<int>(n % 216),
                    sg::kScreenW);

        void* dst = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &dst, &pitch) != 0) return Fail("SDL_LockTexture");
        sg::ConvertFrame(frame.data(), lut, static_cast<uint8_t*>(dst), pitch);
        SDL_UnlockTexture(texture);

        int outW = 0, outH = 0;
        if (SDL_GetRendererOutputSize(renderer, &outW, &outH) != 0) return Fail("SDL_GetRendererOutputSize");
        if (!sg::CopyLetterboxed(renderer, texture, outW, outH)) return Fail("SDL_RenderCopy");

        const auto now = std::chrono::steady_clock::now();
        const auto due = std::max(lastPresent + period, now);
        std::this_thread::sleep_until(due);
        lastPresent = due;
        SDL_RenderPresent(renderer);
    }
    SDL_CloseAudioDevice(audio);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
