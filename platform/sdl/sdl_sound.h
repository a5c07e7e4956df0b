#pragma once
// The SDL host's sound: the pool's buffers, one mixer channel a slot, mixed
// by the game's own mixer (platform/voice_mixer.h) into one output: the
// game's own PipeWire stream where PipeWire serves the desktop's sound and
// no driver is named, SDL's audio device everywhere else. An output lost
// with its sound server is opened again once the server is back.
#include <chrono>
#include <memory>
#include <string>

#include "platform/host.h"

namespace sg {

struct SoundState;

class SdlSound {
public:
    SdlSound();
    ~SdlSound();
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    // The device, opened at the first asking; null when no output can be opened.
    std::unique_ptr<HostSoundDevice> Open();
    // Stops every sound and closes the output; buffers still held go quiet.
    void Close();

    // SDL has reported an output device gone.
    void DeviceRemoved();
    // Called often: tries to open a lost output again, a few times a second.
    void KeepOpen();
    // The window minimised or back: a hidden game's stream rests as soon as
    // nothing plays, and is up again before the player can click.
    void Hidden(bool hidden);

private:
    bool Start();

    std::shared_ptr<SoundState> state_;
    bool pipewire_ = false;  // the output is the game's own PipeWire stream
    std::string driver_;     // SDL's audio driver the device was first opened on
    std::chrono::steady_clock::time_point nextTry_{}, lastLook_{};
};

}  // namespace sg
