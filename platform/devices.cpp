#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/directx.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace sg {

// ---- display ---------------------------------------------------------------

void DirectDraw::SetCooperativeLevel(long, long) {}

void DirectDraw::SetDisplayMode(int width, int height, int bpp, int, int) {
    if (width != kScreenW || height != kScreenH || bpp != 8) throw GameError("Mode d'affichage refusé");
    host_.OpenDisplay(width, height);
    width_ = width;
    height_ = height;
}

std::shared_ptr<Surface> DirectDraw::CreateSurface(long, long, int backBufferCount) {
    if (width_ == 0 || backBufferCount != 1) throw GameError("Chaîne d'affichage impossible");
    auto primary = std::make_shared<Surface>(width_, height_);
    primary->host_ = &host_;
    primary->back_ = std::make_shared<Surface>(width_, height_);
    return primary;
}

std::shared_ptr<Surface> DirectDraw::CreateSurfaceFromFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    // No picture of the game comes near this; a bigger file is not one of them.
    if (!ReadWholeFile(path, bytes, 64u << 20)) throw GameError("Image introuvable ou illisible : " + path);
    return DecodeBmp(bytes, path);
}

// ---- sound -----------------------------------------------------------------

void SoundBuffer::SetVolume(int hundredthsDb) {
    if (hundredthsDb > 0 || hundredthsDb < -10000) throw GameError("Volume refusé");
    b_->SetVolume(hundredthsDb);
}

void SoundBuffer::SetPan(int pan) {
    if (pan < -10000 || pan > 10000) throw GameError("Balance refusée");
    b_->SetPan(pan);
}

void DirectSound::SetCooperativeLevel(long, int level) {
    if (!d_->SetCooperativeLevel(level)) throw GameError("Niveau de coopération refusé");
}

std::shared_ptr<SoundBuffer> DirectSound::CreateSoundBufferFromFile(const std::string& path, int slot) {
    WavData wav;
    // The game's sounds are short; a sound file is never near this size.
    if (!ReadWholeFile(path, wav.bytes, 16u << 20) || !ParseWav(wav.bytes, wav))
        throw GameError("Son introuvable ou illisible : " + path);
    wav.file = path;
    auto b = d_->CreateBuffer(wav, slot);
    if (!b) throw GameError("Tampon de son impossible : " + path);
    return std::make_shared<SoundBuffer>(std::move(b));
}

std::shared_ptr<DirectDraw> DirectX7::DirectDrawCreate(const std::string&) { return std::make_shared<DirectDraw>(host_); }

std::shared_ptr<DirectSound> DirectX7::DirectSoundCreate(const std::string&) {
    auto d = host_.OpenSoundDevice();
    if (!d) throw GameError("Pas de périphérique son");
    return std::make_shared<DirectSound>(std::move(d));
}

// ---- window and timer --------------------------------------------------------

void Timer::SetEnabled(bool on) {
    // Switching on always starts a whole period, even when already on.
    if (on && host_) due_ = host_->Ticks() + kInterval;
    enabled_ = on;
}

Window::Window(Host& host) : host_(host) { timer_.host_ = &host; }

void Window::PumpEvents() {
    host_.TakeEvents(fresh_);
    waiting_.insert(waiting_.end(), fresh_.begin(), fresh_.end());
    fresh_.clear();
    // One event at a time from the shared queue: a handler that pumps again
    // (the countdown does) takes up what is still waiting, in order, instead
    // of leaving it until after itself.
    while (!waiting_.empty()) {
        const InputEvent e = waiting_.front();
        waiting_.pop_front();
        switch (e.kind) {
            case InputEvent::Kind::Move:
                if (handlers_.mouseMove) handlers_.mouseMove(e.x, e.y);
                break;
            case InputEvent::Kind::Click:
                if (handlers_.click) handlers_.click();
                break;
            case InputEvent::Kind::Close:
                if (handlers_.close) handlers_.close();
                break;
        }
    }
    // One tick however many periods have passed: ticks that fall due while
    // one is waiting merge into it. A tick a frame or so late keeps the beat,
    // so the round clock does not drift; one that waited out a stall starts
    // a whole period afresh, or the next could follow within the same frame
    // and a round's last second would be skipped.
    if (timer_.enabled_) {
        const uint64_t now = host_.Ticks();
        if (now >= timer_.due_) {
            const bool stalled = now - timer_.due_ >= Timer::kInterval / 2;
            timer_.due_ = stalled ? now + Timer::kInterval : timer_.due_ + Timer::kInterval;
            if (handlers_.timer) handlers_.timer();
        }
    }
    if (afterPump_) afterPump_();
}

// ---- random numbers ------------------------------------------------------------

namespace {
uint64_t SplitMix(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
}  // namespace

void Random::Reseed(float seed) {
    uint32_t bits = 0;
    std::memcpy(&bits, &seed, sizeof bits);
    state_ ^= (uint64_t{bits} * 0xD6E8FEB86659FD93ULL);
    SplitMix(state_);
}

double Random::Next() { return static_cast<double>(SplitMix(state_) >> 11) * 0x1.0p-53; }

}  // namespace sg
