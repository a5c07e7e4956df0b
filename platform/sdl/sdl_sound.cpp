#include "platform/sdl/sdl_sound.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/sdl/converted_sounds.h"
#include "platform/sdl/sdl_maths.h"
#include "platform/system/pipewire_stream.h"
#include "platform/system/sound_server.h"
#include "platform/text.h"
#include "platform/voice_mixer.h"

namespace sg {
namespace {

// SDL's device buffer: PipeWire sets its quantum from it. Half that was
// heard hardly sooner and dropped out with every core busy. 48000 Hz, the
// mixer's rate, is PipeWire's own, which then resamples nothing.
constexpr int kBufferFrames = 512;
constexpr uint32_t kFrameBytes = 2 * sizeof(int16_t);  // 16-bit stereo

// How often a lost output is tried again; the first try after a failure
// waits as long, so that a server on its way out is not the one reached.
constexpr std::chrono::milliseconds kRetry{250};
// An output that has not asked for sound for this long has gone, whatever
// it says: a server that is killed takes its device without a word. Until
// sound flows the wait is longer: a PulseAudio sink may take a new stream
// only at the end of the block it renders, over two seconds later.
constexpr std::chrono::milliseconds kSilentDevice{1000};
constexpr std::chrono::milliseconds kSilentNewDevice{3000};
constexpr uint32_t kFlowing = 4;  // mixes
// A game held up this long between two looks (stopped, or the machine
// asleep) gives its output as long again: the mixing thread was held up too.
constexpr std::chrono::milliseconds kHeldUp{500};

// The game's stream, silent this long, lets the graph go: a stream held
// active keeps the whole graph at its short cycle, waking PipeWire while
// nothing plays. It is active again at the next play, which the graph's
// return to the short cycle delays (the README gives the cost): long enough
// that a round's pauses seldom rest it. A minimised game rests at once.
constexpr std::chrono::seconds kQuiet{10};

uint64_t Now() { return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()); }

// Kept by the mixing thread, at every mix.
struct MixClock {
    std::atomic<uint64_t> lastMix{0};  // steady clock ticks
    std::atomic<uint32_t> mixes{0};    // since the output was opened
    static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
                  "the mixing thread may take no lock");

    void Mixed() {
        lastMix.store(Now());
        mixes.fetch_add(1);
    }
    void Restart() {
        lastMix.store(Now());
        mixes.store(0);
    }
    bool Stalled() const {
        const std::chrono::steady_clock::duration silent = mixes.load() >= kFlowing ? kSilentDevice : kSilentNewDevice;
        return Now() - lastMix.load() > static_cast<uint64_t>(silent.count());
    }
};

// A sound converted to the mixer's format: 16-bit stereo at its rate.
struct Pcm {
    std::vector<int16_t> frames;  // interleaved
    uint32_t Count() const { return static_cast<uint32_t>(frames.size() / 2); }
};

}  // namespace

// Shared by the device and its buffers, which may outlive the host.
struct SoundState {
    VoiceMixer mixer;
    MixClock clock;
    // The output, one of the two.
    PipeWireStream stream;
    bool streaming = false;
    // The stream let go while nothing plays, and since when nothing did.
    bool resting = false;
    bool hidden = false;
    std::chrono::steady_clock::time_point quietSince{};
    SDL_AudioDeviceID device = 0;
    bool open = false;
    // The output went away with the sound server and is not back yet: the
    // game plays on, silently, while the host opens it again.
    bool lost = false;
    // Each channel's last play, and the sounds its plays may still be
    // reading: kept until the mixing thread has let them go.
    std::array<uint32_t, VoiceMixer::kChannels> lastPlay{};
    std::array<std::vector<std::pair<uint32_t, std::shared_ptr<const Pcm>>>, VoiceMixer::kChannels> inFlight;
    ConvertedSounds<const Pcm> converted;

    // On the output's own thread (PipeWire's graph, or SDL's audio thread),
    // which nothing here may hold up: no lock, allocation, log or I/O.
    static void Fill(void* user, int16_t* out, uint32_t frames) {
        auto* self = static_cast<SoundState*>(user);
        self->mixer.Mix(out, frames);
        self->clock.Mixed();
    }
    static void FillSdl(void* user, Uint8* out, int bytes) {
        Fill(user, reinterpret_cast<int16_t*>(out), static_cast<uint32_t>(bytes) / kFrameBytes);
    }

    bool StartStream() {
        if (!stream.Start(Fill, this)) return false;
        streaming = true;
        resting = false;
        quietSince = std::chrono::steady_clock::now();
        Started();
        return true;
    }
    bool StartDevice() {
        SDL_AudioSpec want{}, have{};
        want.freq = VoiceMixer::kRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kBufferFrames;
        want.callback = FillSdl;
        want.userdata = this;
        // No change allowed: SDL converts to whatever the device plays, so
        // the sounds stay in the mixer's format across a reopening.
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0) return false;
        Started();
        SDL_PauseAudioDevice(device, 0);
        return true;
    }
    void Started() {
        clock.Restart();
        open = true;
    }
    bool Failed() const { return streaming && stream.Failed(); }
    // The mixing thread is stopped before anything it reads goes.
    void Stop() {
        if (streaming) stream.Stop();
        streaming = false;
        resting = false;
        if (device != 0) SDL_CloseAudioDevice(device);
        device = 0;
        mixer.Reset();
        for (auto& f : inFlight) f.clear();
        open = false;
    }
    void Prune(int channel) {
        const uint32_t ended = mixer.Ended(channel);
        std::erase_if(inFlight[static_cast<size_t>(channel)], [ended](const auto& p) { return p.first <= ended; });
    }
    // An output that stopped asking for sound never ends what it plays;
    // a resting stream was asked to stop and plays nothing.
    bool Usable() const { return open && !lost && (resting || !clock.Stalled()); }
    // On the game's thread.
    void Rest(std::chrono::steady_clock::time_point now) {
        if (!streaming || !open || lost || resting) return;
        bool playing = false;
        for (int ch = 0; ch < VoiceMixer::kChannels; ++ch)
            playing = playing || mixer.Playing(ch, lastPlay[static_cast<size_t>(ch)]);
        if (playing) quietSince = now;
        if (playing || (!hidden && now - quietSince < kQuiet)) return;
        stream.SetActive(false);
        resting = true;
    }
    void Wake() {
        quietSince = std::chrono::steady_clock::now();
        if (!resting) return;
        resting = false;
        clock.Restart();
        stream.SetActive(true);
    }
};

namespace {

// Any WAV that SDL reads, converted by SDL to the mixer's format.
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
            pcm->frames.resize(static_cast<size_t>(cvt.len_cvt) / kFrameBytes * 2);
            if (!pcm->frames.empty())
                std::memcpy(pcm->frames.data(), work.data(), pcm->frames.size() * sizeof(int16_t));
        }
    }
    SDL_FreeWAV(data);
    // Less than one frame is a sound that could not be loaded.
    if (pcm->Count() < 1) return nullptr;
    return pcm;
}

class MixerBuffer : public HostSoundBuffer {
public:
    MixerBuffer(std::shared_ptr<SoundState> state, std::shared_ptr<const Pcm> pcm, int channel)
        : state_(std::move(state)), pcm_(std::move(pcm)), ch_(channel) {}
    ~MixerBuffer() override {
        // Only this buffer's own sound is stopped; the mixer keeps its frames until it lets them go.
        if (PlayingHere()) state_->mixer.Halt(ch_, play_);
    }
    MixerBuffer(const MixerBuffer&) = delete;
    MixerBuffer& operator=(const MixerBuffer&) = delete;

    int GetStatus() override {
        if (!PlayingHere()) return 0;
        return loop_ ? 5 : 1;
    }
    void Play(int flags) override {
        if (state_->lost) return;
        if (!state_->open) throw GameError("Le périphérique son est fermé");
        state_->Prune(ch_);
        state_->Wake();
        loop_ = (flags & 1) != 0;
        const VoiceGains g = GainsOf(volume_, pan_);
        const uint32_t play = state_->mixer.Play(ch_, pcm_->frames.data(), pcm_->Count(), loop_, g.left, g.right);
        // A full ring: the mixing thread has not run for a long while, and the output will be found gone.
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
        return play_ != 0 && state_->Usable() && state_->lastPlay[static_cast<size_t>(ch_)] == play_ &&
               state_->mixer.Playing(ch_, play_);
    }
    void Regain() {
        if (!PlayingHere()) return;
        const VoiceGains g = GainsOf(volume_, pan_);
        state_->mixer.SetGains(ch_, play_, g.left, g.right);
    }

    std::shared_ptr<SoundState> state_;
    std::shared_ptr<const Pcm> pcm_;
    int ch_;
    uint32_t play_ = 0;
    bool loop_ = false;
    int volume_ = 0, pan_ = 0;
};

class MixerDevice : public HostSoundDevice {
public:
    explicit MixerDevice(std::shared_ptr<SoundState> state) : state_(std::move(state)) {}
    bool SetCooperativeLevel(int) override { return true; }
    std::unique_ptr<HostSoundBuffer> CreateBuffer(const WavData& wav, int slot) override {
        if (!state_->open || state_->lost || slot < 0 || slot >= VoiceMixer::kChannels || wav.bytes.empty())
            return nullptr;
        // Less than one whole frame at the mixer's rate is no sound, whichever
        // SDL converts it: SDL 3's resampler makes a frame of it.
        const int frame = wav.channels * wav.bits / 8;
        if (frame <= 0 || FramesAtRate(wav.pcm.size() / static_cast<size_t>(frame), wav.rate, VoiceMixer::kRate) < 1)
            return nullptr;
        std::shared_ptr<const Pcm> pcm = state_->converted.Get(wav.bytes, [&] { return Convert(wav.bytes); });
        if (!pcm) return nullptr;
        return std::make_unique<MixerBuffer>(state_, std::move(pcm), slot);
    }

private:
    std::shared_ptr<SoundState> state_;
};

// SDL 2 tries PulseAudio before PipeWire, so on a PipeWire desktop the game
// went through PipeWire's PulseAudio server, a longer way. Where that server
// is PipeWire's, PipeWire is taken directly: the game's own stream, else
// SDL's PipeWire driver. Not on the mere sight of PipeWire: a PulseAudio
// desktop may start it too, where it holds no sound card and plays into a
// dummy output. A driver the player names is kept.
bool PipeWireChosen(const std::string& driver) {
    const char* named = SDL_GetHint(SDL_HINT_AUDIODRIVER);
    return driver.empty() && (!named || !*named) && PipeWireServesPulseAudio();
}

bool InitAudio(const std::string& driver) {
    if (PipeWireChosen(driver)) {
        // Over an empty SDL_AUDIODRIVER too, which names no driver.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "pipewire", SDL_HINT_OVERRIDE);
        const bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (up && SDL_GetNumAudioDevices(0) > 0) return true;
        if (up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

SdlSound::SdlSound() : state_(std::make_shared<SoundState>()) {}

SdlSound::~SdlSound() { Close(); }

void SdlSound::Close() {
    state_->Stop();
    state_->lost = false;
}

bool SdlSound::Start() {
    SoundState& s = *state_;
    if (pipewire_) return s.StartStream();
    // A shot through SDL's PipeWire driver is heard two of the graph's
    // cycles after the buffer that starts it, through the game's own stream one.
    if (PipeWireChosen(driver_) && s.StartStream()) {
        pipewire_ = true;
        return true;
    }
    // What a desktop's volume mixer lists the game's sound as (SDL 3 under
    // sdl2-compat reads only the application's name).
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Shooting Gallery");
    SDL_SetHint(SDL_HINT_APP_NAME, "Shooting Gallery");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "game");
    // SDL 2.26 gives PulseAudio's stream no role; its library takes one from here.
    SDL_setenv("PULSE_PROP_media.role", "game", 0);
    // Opened again after a loss, it is on the same driver: a sound card
    // taken directly while the desktop's server restarts would keep the
    // server, and every other program, from it.
    if (!driver_.empty()) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver_.c_str(), SDL_HINT_OVERRIDE);
    if (!InitAudio(driver_)) return false;
    if (!s.StartDevice()) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    if (const char* driver = SDL_GetCurrentAudioDriver()) driver_ = driver;
    return true;
}

std::unique_ptr<HostSoundDevice> SdlSound::Open() {
    SoundState& s = *state_;
    if (!s.open && !s.lost) {
        FinishFontPrefetch();  // the sound server may be started by a fork
        if (!Start()) return nullptr;
    }
    return std::make_unique<MixerDevice>(state_);
}

void SdlSound::DeviceRemoved() {
    // SDL does not always say which device went (PipeWire names none, and
    // the opened one still reads as playing): any output's loss counts.
    SoundState& s = *state_;
    if (pipewire_ || !s.open || s.lost) return;
    s.lost = true;
    nextTry_ = std::chrono::steady_clock::now() + kRetry;
}

void SdlSound::Hidden(bool hidden) {
    SoundState& s = *state_;
    s.hidden = hidden;
    if (!hidden && s.open && !s.lost) s.Wake();
}

void SdlSound::KeepOpen() {
    SoundState& s = *state_;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook_ > kHeldUp) s.clock.lastMix.store(Now());
    lastLook_ = now;
    if (s.open && !s.lost && (s.Failed() || (!s.resting && s.clock.Stalled()))) {
        s.lost = true;
        // A stream the server dropped waits; one silent this long has been gone for a while already.
        nextTry_ = s.Failed() ? now + kRetry : now;
    }
    s.Rest(now);
    if (s.streaming && s.open && !s.lost) s.stream.Adapt();
    if (!s.lost || now < nextTry_) return;
    nextTry_ = now + kRetry;
    if (s.open) {
        s.Stop();
        // SDL's own link to the server goes too: it is made again with the device.
        if (!pipewire_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (Start()) s.lost = false;
}

}  // namespace sg
