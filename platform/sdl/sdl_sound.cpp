#include "platform/sdl/sdl_sound.h"

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/sdl/sdl_maths.h"
#include "platform/sdl/sdl_mixer_loader.h"
#include "platform/system/library.h"
#include "platform/text.h"

namespace sg {

// Shared by the device and its buffers, which may outlive the host.
struct AudioState {
    bool open = false;
    const MixerApi* mix = nullptr;  // set once open
    Uint32 frameBytes = 1;          // one frame in the device's format
    int rate = 0;                   // the device's frames a second
    // The converted sounds of the last few files, by their bytes. Each
    // request still reads its file; converting it again is most of the
    // work, and a storm of clicks asks for hundreds a second.
    struct Converted {
        std::vector<uint8_t> bytes;
        std::weak_ptr<Mix_Chunk> chunk;
    };
    std::vector<Converted> converted;  // newest last
};

namespace {

class SdlSoundBuffer : public HostSoundBuffer {
public:
    SdlSoundBuffer(std::shared_ptr<AudioState> audio, std::shared_ptr<Mix_Chunk> chunk, int channel)
        : audio_(std::move(audio)), chunk_(std::move(chunk)), ch_(channel) {}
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
        return audio_->open && audio_->mix->Playing(ch_) && audio_->mix->GetChunk(ch_) == chunk_.get();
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
    bool loop_ = false;
    int volume_ = 0, pan_ = 0;
};

class SdlSoundDevice : public HostSoundDevice {
public:
    explicit SdlSoundDevice(std::shared_ptr<AudioState> audio) : audio_(std::move(audio)) {}
    bool SetCooperativeLevel(int) override { return true; }
    std::unique_ptr<HostSoundBuffer> CreateBuffer(const WavData& wav, int slot) override {
        if (!audio_->open || slot < 0 || wav.bytes.empty()) return nullptr;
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
        auto& cache = audio_->converted;
        std::erase_if(cache, [](const AudioState::Converted& c) { return c.chunk.expired(); });
        for (const auto& c : cache)
            if (c.bytes == bytes)
                if (auto chunk = c.chunk.lock()) return chunk;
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
        std::shared_ptr<Mix_Chunk> chunk(raw, [mix](Mix_Chunk* c) { mix->FreeChunk(c); });
        constexpr size_t kKept = 4;  // the game plays two sounds
        if (cache.size() >= kKept) cache.erase(cache.begin());
        cache.push_back({bytes, chunk});
        return chunk;
    }

    std::shared_ptr<AudioState> audio_;
};

}  // namespace

SdlSound::SdlSound() : audio_(std::make_shared<AudioState>()) {}

SdlSound::~SdlSound() { Close(); }

void SdlSound::Close() {
    if (!audio_->open) return;
    audio_->mix->HaltChannel(-1);
    audio_->mix->CloseAudio();
    audio_->open = false;
}

std::unique_ptr<HostSoundDevice> SdlSound::Open() {
    if (!audio_->open) {
        const MixerApi* mix = Mixer();
        FinishFontPrefetch();  // the sound server may be started by a fork
        if (!mix) throw MissingLibrary(MissingSoundLibraryMessage(kMixerLibraryName));
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
        // 256 frames at 22050 Hz, 11.6 ms: a click waits at most that long
        // for the next mix. The game's sounds are made at this rate, so a
        // chunk read at every play is not resampled on the way.
        if (mix->OpenAudio(22050, AUDIO_S16SYS, 2, 256) != 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        int rate = 0, channels = 0;
        Uint16 format = 0;
        // The device may have given another rate or channel count; chunks are
        // converted to whatever it is, but it must be a working device.
        if (mix->QuerySpec(&rate, &format, &channels) == 0 || rate <= 0 || channels < 1) {
            mix->CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        mix->AllocateChannels(16);
        audio_->frameBytes = static_cast<Uint32>(SDL_AUDIO_BITSIZE(format) / 8 * channels);
        audio_->rate = rate;
        audio_->mix = mix;
        audio_->open = true;
    }
    return std::make_unique<SdlSoundDevice>(audio_);
}

}  // namespace sg
