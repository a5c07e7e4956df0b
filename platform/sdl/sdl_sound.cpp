#include "platform/sdl/sdl_sound.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/sdl/converted_sounds.h"
#include "platform/sdl/sdl_maths.h"
#include "platform/sdl/sdl_mixer_loader.h"
#include "platform/sdl/sound_timing.h"
#include "platform/system/library.h"
#include "platform/system/sound_server.h"
#include "platform/text.h"

namespace sg {
namespace {

using namespace sound_timing;

}  // namespace

// Shared by the device and its buffers, which may outlive the host.
struct AudioState {
    bool open = false;
    // The device went away with the sound server and is not back yet: the
    // game plays on, silently, while the host tries to open it again.
    bool lost = false;
    const MixerApi* mix = nullptr;  // set once open
    Uint32 frameBytes = 1;          // one frame in the device's format
    int rate = 0;                   // the device's frames a second
    // Counts the changes of the device's format: a sound converted for an
    // earlier one would play at the wrong speed.
    int format = 0;
    ConvertedSounds<Mix_Chunk> converted;
    // Kept by SDL's audio thread.
    MixClock clock;
    bool Stalled() const { return clock.Stalled(); }
};

namespace {

// In SDL's audio thread, after every mix.
void Mixed(void* state, Uint8*, int) {
    static_cast<AudioState*>(state)->clock.Mixed();
}

class SdlSoundBuffer : public HostSoundBuffer {
public:
    SdlSoundBuffer(std::shared_ptr<AudioState> audio, std::shared_ptr<Mix_Chunk> chunk, int channel)
        : audio_(std::move(audio)), chunk_(std::move(chunk)), ch_(channel), format_(audio_->format) {}
    ~SdlSoundBuffer() override {
        // Only this buffer's own sound is stopped: a newer buffer of the
        // same slot may be playing on the channel by now. The sound itself
        // goes with the last buffer that holds it.
        if (PlayingHere()) audio_->mix->HaltChannel(ch_);
    }
    SdlSoundBuffer(const SdlSoundBuffer&) = delete;
    SdlSoundBuffer& operator=(const SdlSoundBuffer&) = delete;

    int GetStatus() override {
        if (!PlayingHere()) return 0;
        return loop_ ? 5 : 1;
    }
    void Play(int flags) override {
        if (audio_->lost || format_ != audio_->format) return;
        if (!audio_->open) throw GameError("Le périphérique son est fermé");
        audio_->mix->HaltChannel(ch_);
        // The mixer drops a channel's effects when its sound ends or is
        // halted, so volume and pan go on after the halt, before the start.
        Apply();
        loop_ = (flags & 1) != 0;
        if (audio_->mix->PlayChannel(ch_, chunk_.get(), loop_ ? -1 : 0) < 0)
            throw GameError(std::string("Lecture du son impossible : ") + SDL_GetError());
    }
    void SetVolume(int hundredthsDb) override {
        volume_ = hundredthsDb;
        if (PlayingHere()) audio_->mix->Volume(ch_, MixerVolume(volume_));
    }
    void SetPan(int pan) override {
        pan_ = pan;
        if (PlayingHere()) {
            const PanBytes p = MixerPanning(pan_);
            audio_->mix->SetPanning(ch_, p.left, p.right);
        }
    }

private:
    bool PlayingHere() const {
        // A device that stopped asking for sound never ends what it plays.
        return audio_->open && !audio_->lost && !audio_->Stalled() && audio_->mix->Playing(ch_) &&
               audio_->mix->GetChunk(ch_) == chunk_.get();
    }
    void Apply() {
        audio_->mix->Volume(ch_, MixerVolume(volume_));
        const PanBytes p = MixerPanning(pan_);
        // Centred unregisters the effect; on a mono device panning is refused, harmlessly.
        audio_->mix->SetPanning(ch_, p.left, p.right);
    }

    std::shared_ptr<AudioState> audio_;
    std::shared_ptr<Mix_Chunk> chunk_;
    int ch_;
    int format_;
    bool loop_ = false;
    int volume_ = 0, pan_ = 0;
};

class SdlSoundDevice : public HostSoundDevice {
public:
    explicit SdlSoundDevice(std::shared_ptr<AudioState> audio) : audio_(std::move(audio)) {}
    bool SetCooperativeLevel(int) override { return true; }
    std::unique_ptr<HostSoundBuffer> CreateBuffer(const WavData& wav, int slot) override {
        if (!audio_->open || audio_->lost || slot < 0 || wav.bytes.empty()) return nullptr;
        // Some mixer releases free a sound twice when converting it leaves
        // less than one frame: such a sound never reaches the mixer.
        const int frame = wav.channels * wav.bits / 8;
        if (frame <= 0 || FramesAtRate(wav.pcm.size() / static_cast<size_t>(frame), wav.rate, audio_->rate) < 1)
            return nullptr;
        if (slot >= audio_->mix->AllocateChannels(-1)) audio_->mix->AllocateChannels(slot + 1);
        std::shared_ptr<Mix_Chunk> chunk = Converted(wav.bytes);
        if (!chunk) return nullptr;
        return std::make_unique<SdlSoundBuffer>(audio_, std::move(chunk), slot);
    }

private:
    std::shared_ptr<Mix_Chunk> Converted(const std::vector<uint8_t>& bytes) {
        return audio_->converted.Get(bytes, [&] { return Convert(bytes); });
    }

    std::shared_ptr<Mix_Chunk> Convert(const std::vector<uint8_t>& bytes) {
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        if (!rw) return nullptr;
        // Converts to the device's format; the header was checked before.
        Mix_Chunk* raw = audio_->mix->LoadWAV_RW(rw, 1);
        if (!raw) return nullptr;
        // Converted, a very short sound may be less than one frame: the mixer
        // refuses to play that, so it is a sound that could not be loaded.
        if (raw->alen < audio_->frameBytes) {
            audio_->mix->FreeChunk(raw);
            return nullptr;
        }
        const MixerApi* mix = audio_->mix;
        return std::shared_ptr<Mix_Chunk>(raw, [mix](Mix_Chunk* c) { mix->FreeChunk(c); });
    }

    std::shared_ptr<AudioState> audio_;
};

}  // namespace

SdlSound::SdlSound() : audio_(std::make_shared<AudioState>()) {}

SdlSound::~SdlSound() { Close(); }

void SdlSound::Close() {
    pipewire_.Close();
    if (audio_->open) {
        audio_->mix->SetPostMix(nullptr, nullptr);
        audio_->mix->HaltChannel(-1);
        audio_->mix->CloseAudio();
        audio_->open = false;
    }
    audio_->lost = false;
}

namespace {

// 512 frames at 48000 Hz, 10.7 ms: PipeWire sets its quantum from it. With
// half that a shot was heard only 0.3 ms sooner at the median, but with every
// core busy PipeWire counted dozens of underruns a round, and still up to
// four with the thread that mixes raised, even to real-time priority.
// 48000 Hz is PipeWire's own rate, which then resamples nothing; the game's
// 22050 Hz sounds are converted once, when first loaded.
constexpr int kBufferFrames = 512;

// SDL 2 tries PulseAudio before PipeWire, so on a PipeWire desktop the game
// went through PipeWire's PulseAudio server: a shot was heard 35 ms after
// the click instead of 16. Where that server is PipeWire's, PipeWire is
// taken directly: the game's own stream, else SDL's PipeWire driver. Not on
// the mere sight of PipeWire: a PulseAudio desktop may start it too, where
// it holds no sound card and plays into a dummy output. A driver the player
// names is kept.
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

bool SdlSound::OpenMixer() {
    const MixerApi* mix = audio_->mix;
    // What a desktop's volume mixer lists the game's sound as (SDL 3 under
    // sdl2-compat reads only the application's name).
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Shooting Gallery");
    SDL_SetHint(SDL_HINT_APP_NAME, "Shooting Gallery");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "game");
    // SDL 2.26 gives PulseAudio's stream no role; its library takes one from here.
    SDL_setenv("PULSE_PROP_media.role", "game", 0);
    if (!InitAudio(driver_)) return false;
    if (mix->OpenAudio(48000, AUDIO_S16SYS, 2, kBufferFrames) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // The device may have given another rate or channel count; chunks are
    // converted to whatever it is, but it must be a working device.
    if (mix->QuerySpec(&rate, &format, &channels) == 0 || rate <= 0 || channels < 1) {
        mix->CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    const Spec spec{rate, format, channels};
    if (spec_.rate != 0 && spec != spec_) {
        audio_->converted.Clear();
        ++audio_->format;
    }
    spec_ = spec;
    audio_->clock.Restart();
    mix->SetPostMix(Mixed, audio_.get());
    audio_->frameBytes = static_cast<Uint32>(SDL_AUDIO_BITSIZE(format) / 8 * channels);
    audio_->rate = rate;
    audio_->open = true;
    return true;
}

std::unique_ptr<HostSoundDevice> SdlSound::Open() {
    if (pipewire_.IsOpen()) return pipewire_.Device();
    if (!audio_->open && !audio_->lost) {
        const MixerApi* mix = Mixer();
        FinishFontPrefetch();  // the sound server may be started by a fork
        if (!mix) throw MissingLibrary(MissingSoundLibraryMessage(kMixerLibraryName));
        // A shot through SDL's PipeWire driver is heard two of the graph's
        // cycles after the buffer that starts it, through the game's own stream one.
        if (PipeWireChosen(driver_) && pipewire_.Open()) return pipewire_.Device();
        audio_->mix = mix;
        if (!OpenMixer()) return nullptr;
        mix->AllocateChannels(16);
        // Opened again after a loss, it is on the same driver: a sound card
        // taken directly while the desktop's server restarts would keep the
        // server, and every other program, from it.
        if (const char* driver = SDL_GetCurrentAudioDriver()) driver_ = driver;
    }
    return std::make_unique<SdlSoundDevice>(audio_);
}

void SdlSound::DeviceRemoved() {
    // SDL does not always say which device went (PipeWire names none, and
    // the opened one still reads as playing): any output's loss counts.
    if (!audio_->open || audio_->lost) return;
    audio_->lost = true;
    nextTry_ = std::chrono::steady_clock::now() + kRetry;
}

void SdlSound::KeepOpen() {
    if (pipewire_.IsOpen()) {
        pipewire_.KeepOpen();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook_ > kHeldUp) audio_->clock.lastMix.store(Now());
    lastLook_ = now;
    if (audio_->open && !audio_->lost && audio_->Stalled()) {
        audio_->lost = true;
        nextTry_ = now;  // it has been gone for a while already
    }
    if (!audio_->lost || now < nextTry_) return;
    nextTry_ = now + kRetry;
    const MixerApi* mix = audio_->mix;
    if (audio_->open) {
        channels_ = mix->AllocateChannels(-1);
        mix->SetPostMix(nullptr, nullptr);
        mix->HaltChannel(-1);
        mix->CloseAudio();
        // The driver's own link to the server goes too: it is made again with the device.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_->open = false;
    }
    if (!driver_.empty()) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver_.c_str(), SDL_HINT_OVERRIDE);
    if (!OpenMixer()) return;
    mix->AllocateChannels(channels_);
    audio_->lost = false;
}

}  // namespace sg
