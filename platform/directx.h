#pragma once
// The display, sound, timing and window objects that the game talks to: a
// small stand-in for the old DirectX 7 objects and window system, written
// for what the game relies on and no more. All of it sits above Host.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"

namespace sg {

// left, top, right, bottom; right and bottom lie just outside. All zero: the whole picture.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct ColorKey {
    uint32_t low = 0, high = 0;
};

// The window's font: a face name and a size in points.
struct Font {
    std::string Name;
    int Size = 0;
};

constexpr int kBltWait = 16;
constexpr int kBltWaitSrcColorKey = 17;
constexpr int kColorKeySrcBlt = 8;

class Surface : public std::enable_shared_from_this<Surface> {
public:
    Surface(int width, int height);

    int Width() const { return w_; }
    int Height() const { return h_; }
    uint8_t* Pixels() { return px_.data(); }
    const uint8_t* Pixels() const { return px_.data(); }
    uint8_t At(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
    bool HasColorKey() const { return keyed_; }
    uint8_t Key() const { return key_; }

    // Copies src's rectangle with its top-left corner at (x, y), clipped to
    // this surface. Flags 17 skip source pixels equal to src's colour key.
    // An empty or out-of-picture source draws nothing. Returns 0.
    int BltFast(long x, long y, const Surface& src, Rect srcRect, int flags);
    // Fills a rectangle (all zero: the whole surface) with a pixel value. Returns 0.
    int BltColorFill(Rect r, uint32_t value);
    // Outline in the fore colour; interior in the fill colour when the fill style is 0.
    void DrawBox(long x1, long y1, long x2, long y2);
    // Text with its top-left corner at (x, y), fore colour, transparent background.
    void DrawText(long x, long y, const std::string& text, bool continueFromLast);
    void SetForeColor(uint32_t bbggrr);
    void SetFillColor(uint32_t bbggrr);
    void SetFillStyle(int style);
    void SetFont(const Font& font);
    const Font& CurrentFont() const { return font_; }
    void SetColorKey(int flags, ColorKey key);
    void Lock(Rect r, int flags);
    uint32_t GetLockedPixel(int x, int y);
    void Unlock(Rect r);

    // Flip chain: the primary's back buffer, and showing it.
    std::shared_ptr<Surface> GetAttachedSurface(int caps);
    void Flip(Surface* target, int flags);

    // Texts drawn since the last flip (the back buffer keeps them for the host).
    const std::vector<DrawnText>& Texts() const { return texts_; }

private:
    friend class DirectDraw;
    int w_, h_;
    std::vector<uint8_t> px_;
    bool keyed_ = false;
    uint8_t key_ = 0;
    uint32_t fore_ = 0, fill_ = 0;
    int fillStyle_ = 1;
    Font font_;
    bool locked_ = false;
    std::vector<DrawnText> texts_;
    // Primary only.
    Host* host_ = nullptr;
    std::shared_ptr<Surface> back_;
};

class DirectDraw {
public:
    explicit DirectDraw(Host& host) : host_(host) {}
    void SetCooperativeLevel(long window, long flags);
    void SetDisplayMode(int width, int height, int bpp, int refresh, int flags);
    // The primary surface with one attached back buffer.
    std::shared_ptr<Surface> CreateSurface(long flags, long caps, int backBufferCount);
    // A picture from a BMP file, as large as the file, in the game's palette.
    std::shared_ptr<Surface> CreateSurfaceFromFile(const std::string& path);

private:
    Host& host_;
    int width_ = 0, height_ = 0;
};

class SoundBuffer {
public:
    explicit SoundBuffer(std::unique_ptr<HostSoundBuffer> b) : b_(std::move(b)) {}
    int GetStatus() { return b_->GetStatus(); }
    void Play(int flags) { b_->Play(flags); }
    void SetVolume(int hundredthsDb);
    void SetPan(int pan);

private:
    std::unique_ptr<HostSoundBuffer> b_;
};

class DirectSound {
public:
    explicit DirectSound(std::unique_ptr<HostSoundDevice> d) : d_(std::move(d)) {}
    void SetCooperativeLevel(long window, int level);
    // Reads and checks the WAV file; raises GameError when it is missing or malformed.
    std::shared_ptr<SoundBuffer> CreateSoundBufferFromFile(const std::string& path, int slot);

private:
    std::unique_ptr<HostSoundDevice> d_;
};

// The root object: the tick, and the display and sound devices.
class DirectX7 {
public:
    explicit DirectX7(Host& host) : host_(host) {}
    // Milliseconds, rising steadily.
    long long TickCount() { return static_cast<long long>(host_.Ticks()); }
    std::shared_ptr<DirectDraw> DirectDrawCreate(const std::string& device);
    // Raises GameError when no sound device can be opened.
    std::shared_ptr<DirectSound> DirectSoundCreate(const std::string& device);

private:
    Host& host_;
};

// The window's timer: interval 1000 ms, switched by Enabled.
class Timer {
public:
    void SetEnabled(bool on);
    bool Enabled() const { return enabled_; }
    static constexpr uint64_t kInterval = 1000;
    // When the next tick falls due, and putting it back, for replays.
    uint64_t Due() const { return due_; }
    void Restore(bool enabled, uint64_t due) {
        enabled_ = enabled;
        due_ = due;
    }

private:
    friend class Window;
    Host* host_ = nullptr;
    bool enabled_ = false;
    uint64_t due_ = 0;
};

// What the window does with each event; the game's handlers.
struct WindowHandlers {
    std::function<void(float x, float y)> mouseMove;
    std::function<void()> click;
    std::function<void()> timer;
    std::function<void()> close;
};

class Window {
public:
    explicit Window(Host& host);
    Timer& timer() { return timer_; }
    void SetHandlers(WindowHandlers h) { handlers_ = std::move(h); }
    // Called at the end of every pump; tests watch the game state with it.
    void SetAfterPump(std::function<void()> f) { afterPump_ = std::move(f); }
    // Runs the handlers for every waiting event, in order, then returns.
    void PumpEvents();

private:
    Host& host_;
    Timer timer_;
    WindowHandlers handlers_;
    std::function<void()> afterPump_;
    std::vector<InputEvent> fresh_;
    std::deque<InputEvent> waiting_;
};

// Pseudo-random numbers, uniform in [0, 1). A reseed mixes the seed into the
// state instead of replacing it, so two reseeds with one clock reading still
// give fresh numbers.
class Random {
public:
    void Reseed(float seed);
    double Next();
    // The whole state, for replays.
    uint64_t State() const { return state_; }
    void SetState(uint64_t s) { state_ = s; }

private:
    uint64_t state_ = 0x853C49E6748FEA9BULL;
};

}  // namespace sg
