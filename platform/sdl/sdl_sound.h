#pragma once
// The SDL host's sound: SDL_mixer's device, and the pool's buffers played on
// its channels, one channel a slot; or, where PipeWire serves the desktop's
// sound and no driver is named, the game's own PipeWire stream. A device
// lost with its sound server is opened again once the server is back.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/sdl/pipewire_sound.h"

namespace sg {

struct AudioState;

class SdlSound {
public:
    SdlSound();
    ~SdlSound();
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    // The device, opened at the first asking; null when none can be opened.
    // Raises MissingLibrary when SDL_mixer is not installed.
    std::unique_ptr<HostSoundDevice> Open();
    // Stops every sound and closes the device; buffers still held go quiet.
    void Close();

    // SDL has reported an output device gone.
    void DeviceRemoved();
    // Called often: tries to open a lost device again, a few times a second.
    void KeepOpen();

private:
    struct Spec {
        int rate = 0;
        uint16_t format = 0;
        int channels = 0;
        bool operator==(const Spec&) const = default;
    };
    bool OpenMixer();

    std::shared_ptr<AudioState> audio_;
    PipeWireSound pipewire_;
    Spec spec_;
    std::string driver_;  // the audio driver the device was first opened on
    int channels_ = 16;   // the mixer's channels, kept across a reopening
    std::chrono::steady_clock::time_point nextTry_{}, lastLook_{};
};

}  // namespace sg
