#include "platform/sdl/pipewire_sound.h"

#include <SDL.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/sdl/converted_sounds.h"
#include "platform/sdl/sdl_maths.h"
#include "platform/sdl/sound_timing.h"
#include "platform/voice_mixer.h"
#include "platform/system/pipewire_stream.h"

namespace sg {

using namespace sound_timing;

namespace {

// A sound converted to the stream's format: 16-bit stereo at 48000 Hz.
struct Pcm {
    std::vector<int16_t> frames;  // interleaved
    uint32_t Count() const { return static_cast<uint32_t>(frames.size() / 2); }
};

}  // namespace

// Shared by the output and its buffers, which may outlive it.
struct PipeWireState {
    VoiceMixer mixer;
    PipeWireStream stream;
    MixClock clock;
    bool open = false;
    // The server went away and the stream is not back yet: the game plays
    // on, silently, while the host makes it again.
    bool lost = false;
    // Each channel's last play, and the sounds its plays may still be
    // reading: kept until the mixing thread has let them go.
    std::array<uint32_t, VoiceMixer::kChannels> lastPlay{};
    std::array<std::vector<std::pair<uint32_t, std::shared_ptr<const Pcm>>>, VoiceMixer::kChannels> inFlight;
    ConvertedSounds<const Pcm> converted;

    static void Fill(void* user, int16_t* out, uint32_t frames) {
        auto* self = static_cast<PipeWireState*>(user);
        self->mixer.Mix(out, frames);
        self->clock.Mixed();
    }
    bool Start() {
        if (!stream.Start(Fill, this)) return false;
        clock.Restart();
        open = true;
        return true;
    }
    // The mixing thread is stopped before anything it reads goes.
    void Stop() {
        stream.Stop();
        mixer.Reset();
        for (auto& f : inFlight) f.clear();
        open = false;
    }
    void Prune(int channel) {
        const uint32_t ended = mixer.Ended(channel);
        std::erase_if(inFlight[static_cast<size_t>(channel)], [ended](const auto& p) { return p.first <= ended; });
    }
    bool Usable() const { return open && !lost && !clock.Stalled(); }
};

namespace {

std::shared_ptr<const Pcm> Convert(const std::vector<uint8_t>& bytes) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &data, &length)) return nullptr;
    SDL_AudioCVT cvt{};
    auto pcm = std::make_shared<Pcm>();
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 2, VoiceMixer::kRate) >= 0) {
        std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult));
        if (!work.empty()) std::memcpy(work.data(), data, length);
        cvt.buf = work.data();
        cvt.len = static_cast<int>(length);
        if (SDL_ConvertAudio(&cvt) == 0) {
            pcm->frames.resize(static_cast<size_t>(cvt.len_cvt) / sizeof(int16_t) / 2 * 2);
            std::memcpy(pcm->frames.data(), work.data(), pcm->frames.size() * sizeof(int16_t));
        }
    }
    SDL_FreeWAV(data);
    // Less than one frame is a sound that could not be loaded.
    if (pcm->Count() < 1) return nullptr;
    return pcm;
}

// The gains of a voice as SDL_mixer sets them: the channel's volume, 0..128,
// and each side's pan, 0..255.
std::pair<float, float> Gains(int hundredthsDb, int pan) {
    const float volume = static_cast<float>(MixerVolume(hundredthsDb)) / 128.0f;
    const PanBytes p = MixerPanning(pan);
    return {volume * p.left / 255.0f, volume * p.right / 255.0f};
}

class PipeWireBuffer : public HostSoundBuffer {
public:
    PipeWireBuffer(std::shared_ptr<PipeWireState> state, std::shared_ptr<const Pcm> pcm, int channel)
        : state_(std::move(state)), pcm_(std::move(pcm)), ch_(channel) {}
    ~PipeWireBuffer() override {
        // Only this buffer's own sound is stopped; the mixer keeps its frames until it lets them go.
        if (PlayingHere()) state_->mixer.Halt(ch_, play_);
    }
    PipeWireBuffer(const PipeWireBuffer&) = delete;
    PipeWireBuffer& operator=(const PipeWireBuffer&) = delete;

    int GetStatus() override {
        if (!PlayingHere()) return 0;
        return loop_ ? 5 : 1;
    }
    void Play(int flags) override {
        if (state_->lost) return;
        if (!state_->open) throw GameError("Le périphérique son est fermé");
        state_->Prune(ch_);
        loop_ = (flags & 1) != 0;
        const auto [left, right] = Gains(volume_, pan_);
        const uint32_t play = state_->mixer.Play(ch_, pcm_->frames.data(), pcm_->Count(), loop_, left, right);
        // A full ring: the mixing thread has not run for a long while, and the device will be found gone.
        if (play == 0) return;
        play_ = play;
        state_->lastPlay[static_cast<size_t>(ch_)] = play;
        state_->inFlight[static_cast<size_t>(ch_)].emplace_back(play, pcm_);
    }
    void SetVolume(int hundredthsDb) override {
        volume_ = hundredthsDb;
        Regain();
    }
    void SetPan(int pan) override {
        pan_ = pan;
        Regain();
    }

private:
    bool PlayingHere() const {
        // A stream that stopped asking for sound never ends what it plays.
        return play_ != 0 && state_->Usable() && state_->lastPlay[static_cast<size_t>(ch_)] == play_ &&
               state_->mixer.Playing(ch_, play_);
    }
    void Regain() {
        if (!PlayingHere()) return;
        const auto [left, right] = Gains(volume_, pan_);
        state_->mixer.SetGains(ch_, play_, left, right);
    }

    std::shared_ptr<PipeWireState> state_;
    std::shared_ptr<const Pcm> pcm_;
    int ch_;
    uint32_t play_ = 0;
    bool loop_ = false;
    int volume_ = 0, pan_ = 0;
};

class PipeWireDevice : public HostSoundDevice {
public:
    explicit PipeWireDevice(std::shared_ptr<PipeWireState> state) : state_(std::move(state)) {}
    bool SetCooperativeLevel(int) override { return true; }
    std::unique_ptr<HostSoundBuffer> CreateBuffer(const WavData& wav, int slot) override {
        if (!state_->open || state_->lost || slot < 0 || slot >= VoiceMixer::kChannels || wav.bytes.empty())
            return nullptr;
        std::shared_ptr<const Pcm> pcm = Converted(wav.bytes);
        if (!pcm) return nullptr;
        return std::make_unique<PipeWireBuffer>(state_, std::move(pcm), slot);
    }

private:
    std::shared_ptr<const Pcm> Converted(const std::vector<uint8_t>& bytes) {
        return state_->converted.Get(bytes, [&] { return Convert(bytes); });
    }

    std::shared_ptr<PipeWireState> state_;
};

}  // namespace

PipeWireSound::PipeWireSound() : state_(std::make_shared<PipeWireState>()) {}

PipeWireSound::~PipeWireSound() { Close(); }

bool PipeWireSound::Open() { return state_->open || state_->Start(); }

void PipeWireSound::Close() {
    state_->Stop();
    state_->lost = false;
}

bool PipeWireSound::IsOpen() const { return state_->open || state_->lost; }

std::unique_ptr<HostSoundDevice> PipeWireSound::Device() { return std::make_unique<PipeWireDevice>(state_); }

void PipeWireSound::KeepOpen() {
    PipeWireState& s = *state_;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook_ > kHeldUp) s.clock.lastMix.store(Now());
    lastLook_ = now;
    if (s.open && !s.lost && (s.stream.Failed() || s.clock.Stalled())) {
        s.lost = true;
        nextTry_ = now + kRetry;  // so that a server on its way out is not the one reached
    }
    if (!s.lost || now < nextTry_) return;
    nextTry_ = now + kRetry;
    s.Stop();
    if (s.Start()) s.lost = false;
}

}  // namespace sg
