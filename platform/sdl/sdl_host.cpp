#include "platform/sdl/sdl_host.h"

#include <SDL.h>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/icon.h"
#include "platform/palette.h"
#include "platform/printable.h"
#include "platform/sdl/sdl_box_lines.h"
#include "platform/sdl/sdl_maths.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/sdl_window_system.h"
#include "platform/shown_frame.h"
#include "platform/system/compose.h"
#include "platform/system/error_box.h"
#include "platform/system/hang_up.h"
#include "platform/system/local_time.h"
#include "platform/system/program_folder.h"
#include "platform/system/utf8_locale.h"
#include "platform/text.h"

namespace sg {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw GameError(what + " : " + SDL_GetError()); }

// ---- the host --------------------------------------------------------------------

// Ticks start here, so that the game's "0 = long ago" readings always lie far behind.
constexpr uint64_t kTickOffset = 100000;
// At most one frame per 60 Hz refresh, where nothing else throttles presenting.
constexpr std::chrono::microseconds kRefresh{16667};
// Alt+Enter presses closer than this are one burst: the window changes at
// the first and then follows the last, not every press in between.
constexpr std::chrono::milliseconds kToggleBurst{200};
// After a change of the window the window system may hand over a new,
// blank surface at any moment for a while: every frame is drawn whole until then.
constexpr std::chrono::milliseconds kSettle{1000};
// The error box's characters, well above their average width, and its
// margins, in pixels: its font is the window system's choice.
constexpr int kBoxGlyphWidth = 11;
constexpr int kBoxMargins = 60;

class SdlHost : public Host {
public:
    SdlHost() = default;
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    uint64_t Ticks() override { return SDL_GetTicks64() + kTickOffset; }
    double SecondsOfDay() override;
    LocalTime LocalNow() override { return SystemLocalNow(); }
    void WaitUntil(uint64_t tick) override;
    void OpenDisplay(int width, int height) override;
    void TakeEvents(std::vector<InputEvent>& out) override;
    void Present(const uint8_t* pixels, const std::vector<DrawnText>& texts) override;
    void ShowCursor(bool show) override;
    std::unique_ptr<HostSoundDevice> OpenSoundDevice() override;
    void ShowError(const std::string& title, const std::string& text) override;
    std::string ProgramFolder() override;

private:
    struct Sizes {
        int winW = 0, winH = 0, outW = 0, outH = 0;
    };
    Sizes CurrentSizes() const;
    void KeepPointerInFrame();
    void ToggleFullScreen();
    void Push(std::vector<InputEvent>& out, InputEvent e);
    bool NextEvent(SDL_Event& e);
    void WaitForRefresh(std::chrono::steady_clock::time_point due);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint32_t lut_[256] = {};
    ShownFrame shown_;  // the last frame uploaded
    // The software renderer draws straight into the window's pixels, which
    // stay as they were between frames: there only the rows that changed
    // are copied out of the texture. Any window change makes the next copy whole.
    bool keepsOutput_ = false;
    bool outputCurrent_ = false;
    int lastOutW_ = 0, lastOutH_ = 0;
    bool videoUp_ = false;
    bool fullScreen_ = true;
    bool fullScreenPending_ = true;  // full screen is asked for after the first frame
    bool cursorShown_ = false;
    bool movedYet_ = false;
    InputEvent lastMove_{InputEvent::Kind::Move};  // the last pointer position given to the game
    // A window that moves or changes size under a still pointer may leave
    // SDL's pointer position as it was in the old window: it is read again
    // after every change, and clicks are placed there until the pointer moves.
    bool pointerStale_ = false;
    bool pointerRead_ = false;
    int readX_ = 0, readY_ = 0;
    bool wantFullScreen_ = true;  // where the last Alt+Enter asked the window to be
    bool toggleNow_ = false;
    std::chrono::steady_clock::time_point lastToggleKey_{}, lastToggle_{}, wholeUntil_{};
    std::chrono::steady_clock::time_point lastPresent_{};
    std::chrono::steady_clock::time_point lastPump_{};
    std::deque<SDL_Event> held_;  // taken while waiting for a refresh, not yet handed out
    SdlSound sound_;
    std::string folder_;  // found at the first asking: sounds ask at every shot
};

SdlHost::~SdlHost() {
    sound_.Close();  // before SDL goes
    if (window_) SDL_SetWindowMouseRect(window_, nullptr);
    SDL_ShowCursor(SDL_ENABLE);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

double SdlHost::SecondsOfDay() {
    const LocalTime t = SystemLocalNow();
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0;
}

void SdlHost::WaitUntil(uint64_t tick) {
    for (uint64_t now = Ticks(); now < tick; now = Ticks())
        SDL_Delay(static_cast<Uint32>(std::min<uint64_t>(tick - now, 1000)));
}

void SdlHost::OpenDisplay(int width, int height) {
    if (width != kScreenW || height != kScreenH) throw GameError("Mode d'affichage refusé");
    if (window_) return;
    // A click that brings the window to the front is a shot too.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    UseEmptyComposeTable();
    // The window has no border, so Wayland's decoration library has nothing
    // to draw; without it, it also says nothing on stderr about its plugins.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) Fail("Affichage impossible");
    videoUp_ = true;
    // SDL turns an interrupt or a terminate into a quit event; a hang-up is one too.
    CatchHangUp();
    // While the window opens, the face for the game's texts is looked up.
    // Not before SDL is up: it may fork to start a message bus, and a child
    // forked while another thread works can hang.
    PrefetchFontFile("impact");
    // With no display SDL falls back to drawing nowhere; a game nobody sees
    // is a failure, unless that driver was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (!asked || !*asked) && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        throw GameError("Affichage impossible : aucun écran trouvé");

    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) Fail("Écran introuvable");
    // The desktop's own resolution: the frame is scaled, the mode never
    // switched. Hidden until the renderer exists: an OpenGL renderer
    // re-creates its window, and a shown full-screen window would go through
    // the window manager's full-screen dance twice.
    //
    // Shown first as a borderless window that covers the desktop, full
    // screen only once the first frame is up: asked for a full screen that
    // the window already has the size of, SDL waits 100 ms for a change that
    // never comes, and the player would wait for the menu that long.
    window_ = SDL_CreateWindow("Shooting Gallery", SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                               SDL_WINDOWPOS_CENTERED_DISPLAY(0), desktop.w, desktop.h,
                               SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!window_) Fail("Fenêtre impossible");

    std::vector<uint32_t> icon = CrosshairIcon(32);
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 32, 32, 32, 32 * 4, SDL_PIXELFORMAT_ARGB8888)) {
        SDL_SetWindowIcon(window_, s);
        SDL_FreeSurface(s);
    }

    // A best waiting to be saved is saved even when the X server goes.
    WatchConnection(window_, RunAtDisplayLoss);

    renderer_ = CreateRenderer(window_);
    if (!renderer_) Fail("Rendu impossible");
    SDL_RendererInfo info{};
    keepsOutput_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // XRGB, the window system's own format: the software renderer then
    // scales with a plain copy instead of converting every pixel.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kScreenW, kScreenH);
    if (!texture_) Fail("Texture impossible");
    // Every pixel is opaque: copied, never blended.
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);

    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);

    const auto& pal = Palette();
    for (int i = 0; i < 256; ++i)
        lut_[i] = 0xFF000000u | (uint32_t{pal[i].r} << 16) | (uint32_t{pal[i].g} << 8) | pal[i].b;

    // No text is typed: keep input methods out of the way.
    SDL_StopTextInput();
    // The game draws its own crosshair.
    SDL_ShowCursor(SDL_DISABLE);
    cursorShown_ = false;
    fullScreen_ = true;
    KeepPointerInFrame();
}

SdlHost::Sizes SdlHost::CurrentSizes() const {
    Sizes s;
    SDL_GetWindowSize(window_, &s.winW, &s.winH);
    if (SDL_GetRendererOutputSize(renderer_, &s.outW, &s.outH) != 0) {
        s.outW = s.winW;
        s.outH = s.winH;
    }
    return s;
}

void SdlHost::KeepPointerInFrame() {
    if (!window_) return;
    if (!fullScreen_) {
        SDL_SetWindowMouseRect(window_, nullptr);
        return;
    }
    // Only a pointer already over the window is confined: weston 14 aborts
    // at the first move when a window confines a pointer it has not entered.
    // Entering the window asks again.
    if (SDL_GetMouseFocus() != window_) return;
    const Sizes s = CurrentSizes();
    const PixelRect r = LetterboxInWindow(s.winW, s.winH, s.outW, s.outH);
    if (r.w <= 0 || r.h <= 0) return;
    const SDL_Rect rect{r.x, r.y, r.w, r.h};
    SDL_SetWindowMouseRect(window_, &rect);
}

void SdlHost::ToggleFullScreen() {
    if (fullScreen_) {
        SDL_SetWindowMouseRect(window_, nullptr);
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, kScreenW, kScreenH);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        fullScreen_ = false;
    } else {
        // Without a window manager, desktop full screen keeps the window's
        // size: give it the desktop's size first.
        SDL_DisplayMode desktop{};
        const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
        SDL_SetWindowBordered(window_, SDL_FALSE);
        if (SDL_GetDesktopDisplayMode(display, &desktop) == 0) {
            SDL_SetWindowSize(window_, desktop.w, desktop.h);
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        }
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        fullScreen_ = true;
    }
    SDL_ShowCursor(cursorShown_ ? SDL_ENABLE : SDL_DISABLE);
    outputCurrent_ = false;
    pointerStale_ = true;
    KeepPointerInFrame();
}

void SdlHost::Push(std::vector<InputEvent>& out, InputEvent e) {
    // A move only sets the pointer position, so a run of moves is worth its last one.
    const bool sameKind = !out.empty() && out.back().kind == e.kind;
    if (e.kind == InputEvent::Kind::Move) {
        // Only a pointer somewhere new is a move: a repeated one would undo
        // the scope's pull of the stored position before a shot.
        if (movedYet_ && e.x == lastMove_.x && e.y == lastMove_.y) return;
        movedYet_ = true;
        lastMove_ = e;
        if (sameKind) {
            out.back() = e;
            return;
        }
    }
    // The window's close and the application's quit come as a pair.
    if (sameKind && e.kind == InputEvent::Kind::Close) return;
    out.push_back(e);
}

void SdlHost::TakeEvents(std::vector<InputEvent>& out) {
    if (!videoUp_) return;
    Sizes sizes;
    bool haveSizes = false;
    const auto toFrame = [&](double wx, double wy) {
        if (!haveSizes) {
            sizes = CurrentSizes();
            haveSizes = true;
        }
        const FramePoint p = WindowToFrame(wx, wy, sizes.winW, sizes.winH, sizes.outW, sizes.outH);
        return InputEvent{InputEvent::Kind::Move, p.x, p.y};
    };
    // The game pumps several times a frame, often back to back; asking the
    // window system again within 2 ms finds nothing worth having and
    // costs a round of system calls each time.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ >= std::chrono::milliseconds(2)) {
        SDL_PumpEvents();
        lastPump_ = now;
    }
    if (HungUp()) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    SDL_Event e;
    while (NextEvent(e)) {
        switch (e.type) {
            case SDL_MOUSEMOTION:
                pointerRead_ = false;
                Push(out, toFrame(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
                // Every press is one click, where it was made.
                if (e.button.button == SDL_BUTTON_LEFT) {
                    if (pointerStale_) {
                        pointerRead_ = PointerInWindow(window_, readX_, readY_);
                        pointerStale_ = false;
                    }
                    if (pointerRead_) Push(out, toFrame(readX_, readY_));
                    else Push(out, toFrame(e.button.x, e.button.y));
                    Push(out, {InputEvent::Kind::Click, 0, 0});
                }
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                shown_.Forget();  // the texture's contents may be gone
                outputCurrent_ = false;
                break;
            case SDL_QUIT:
                // Losing the display ends the game as a failure, as losing
                // the X server does, not as the player's quit.
                if (WindowSystemLost(window_)) {
                    RunAtDisplayLoss();
                    std::fprintf(stderr, "shooting-gallery: Affichage perdu\n");
                    throw ProgramEnd{1};
                }
                Push(out, {InputEvent::Kind::Close, 0, 0});
                break;
            case SDL_AUDIODEVICEREMOVED:
                if (!e.adevice.iscapture) sound_.DeviceRemoved();
                break;
            case SDL_WINDOWEVENT:
                outputCurrent_ = false;
                pointerStale_ = true;
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    Push(out, {InputEvent::Kind::Close, 0, 0});
                } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    haveSizes = false;
                    KeepPointerInFrame();
                } else if (e.window.event == SDL_WINDOWEVENT_ENTER) {
                    KeepPointerInFrame();
                } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
                    sound_.Hidden(e.window.event == SDL_WINDOWEVENT_MINIMIZED);
                }
                break;
            case SDL_KEYDOWN:
                if (e.key.repeat || !(e.key.keysym.mod & KMOD_ALT)) break;
                if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
                    wantFullScreen_ = !wantFullScreen_;
                    if (now - lastToggleKey_ >= kToggleBurst && now - lastToggle_ >= kToggleBurst) toggleNow_ = true;
                    lastToggleKey_ = now;
                } else if (e.key.keysym.sym == SDLK_F4) {
                    // Where no window manager turns Alt+F4 into a close request.
                    Push(out, {InputEvent::Kind::Close, 0, 0});
                }
                break;
            default:
                break;
        }
    }
    if (wantFullScreen_ != fullScreen_ && !fullScreenPending_ && (toggleNow_ || now - lastToggleKey_ >= kToggleBurst)) {
        ToggleFullScreen();
        lastToggle_ = now;
        wholeUntil_ = now + kSettle;
    }
    toggleNow_ = false;
    if (pointerStale_ && movedYet_) {
        pointerStale_ = false;
        haveSizes = false;
        pointerRead_ = PointerInWindow(window_, readX_, readY_);
        if (pointerRead_) Push(out, toFrame(readX_, readY_));
    }
    sound_.KeepOpen();
}

void SdlHost::Present(const uint8_t* pixels, const std::vector<DrawnText>&) {
    if (!renderer_) throw GameError("Affichage non ouvert");
    const ShownFrame::Band changed = shown_.Changed(pixels);
    const int top = changed.top, bottom = changed.bottom;
    if (bottom > top) {
        const SDL_Rect band{0, top, kScreenW, bottom - top};
        void* dst = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, &band, &dst, &pitch) != 0) Fail("Affichage impossible");
        for (int y = top; y < bottom; ++y)
            ConvertRow(pixels + static_cast<size_t>(y) * kScreenW, lut_,
                       reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y - top) * pitch),
                       kScreenW);
        SDL_UnlockTexture(texture_);
        shown_.Keep(pixels, changed);
    }

    // The output's real size, every frame: without a window manager the
    // window may not have the size full screen asked for.
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0) Fail("Affichage impossible");
    if (outW != lastOutW_ || outH != lastOutH_ || std::chrono::steady_clock::now() < wholeUntil_) outputCurrent_ = false;
    lastOutW_ = outW;
    lastOutH_ = outH;
    const PixelRect box = Letterbox(outW, outH);
    if (keepsOutput_ && outputCurrent_) {
        if (bottom > top) {
            const RowBand b = ScaledRowBand(top, bottom, box);
            const SDL_Rect from{0, b.srcTop, kScreenW, b.srcBottom - b.srcTop};
            const SDL_Rect to{box.x, b.dstTop, box.w, b.dstBottom - b.dstTop};
            if (SDL_RenderCopy(renderer_, texture_, &from, &to) != 0) Fail("Affichage impossible");
        }
    } else {
        if (!CopyLetterboxed(renderer_, texture_, outW, outH)) Fail("Affichage impossible");
        outputCurrent_ = keepsOutput_;
    }

    // Vsync throttles a real display; the software renderer and Xvfb do not.
    const auto now = std::chrono::steady_clock::now();
    const auto due = std::max(lastPresent_ + kRefresh, now);
    WaitForRefresh(due);
    lastPresent_ = std::min(due, std::chrono::steady_clock::now());
    SDL_RenderPresent(renderer_);
    if (fullScreenPending_) {
        fullScreenPending_ = false;
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) Fail("Plein écran impossible");
        outputCurrent_ = false;
        pointerStale_ = true;
        KeepPointerInFrame();
    }
}

bool SdlHost::NextEvent(SDL_Event& e) {
    if (!held_.empty()) {
        e = held_.front();
        held_.pop_front();
        return true;
    }
    return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

// Waits for the refresh, but not past a click: the game takes input only
// between frames, and a click seen here is handled, and its shot played, a
// frame sooner. What comes meanwhile is kept, in order, for TakeEvents.
void SdlHost::WaitForRefresh(std::chrono::steady_clock::time_point due) {
    using namespace std::chrono;
    for (auto now = steady_clock::now(); now < due; now = steady_clock::now()) {
        const auto ms = duration_cast<milliseconds>(due - now).count();
        SDL_Event e;
        // SDL sleeps on the window system's connection; the part of a
        // millisecond left over is slept here.
        if (ms <= 0 || SDL_WaitEventTimeout(&e, static_cast<int>(ms)) == 0) {
            std::this_thread::sleep_until(due);
            return;
        }
        held_.push_back(e);
        if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) return;
    }
}

void SdlHost::ShowCursor(bool show) {
    cursorShown_ = show;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

std::unique_ptr<HostSoundDevice> SdlHost::OpenSoundDevice() { return sound_.Open(); }

void SdlHost::ShowError(const std::string& title, const std::string& text) {
    // The box is shown by a forked process: nothing else may be at work.
    FinishFontPrefetch();
    // The pointer must be free and visible to reach the box's button.
    if (window_) SDL_SetWindowMouseRect(window_, nullptr);
    SDL_ShowCursor(SDL_ENABLE);
    // The X box draws only what the environment's locale can encode: without
    // a UTF-8 one, the text stops at its first accented letter.
    const Utf8Environment utf8;
    SDL_DisplayMode desktop{};
    const int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
    const int screenW = videoUp_ && SDL_GetDesktopDisplayMode(display, &desktop) == 0 ? desktop.w : 640;
    const size_t columns = static_cast<size_t>(std::max(20, (screenW - kBoxMargins) / kBoxGlyphWidth));
    const std::string lines = BreakLongLines(Printable(text), columns);
    const ErrorBoxGuard guard;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), lines.c_str(), window_);
}

std::string SdlHost::ProgramFolder() {
    if (folder_.empty()) folder_ = FindGameFolder(ExecutableFolder());
    return folder_;
}

}  // namespace

std::unique_ptr<Host> MakeSdlHost() { return std::make_unique<SdlHost>(); }

}  // namespace sg
