#pragma once
// The SDL host's sound: SDL_mixer's device, and the pool's buffers played on
// its channels, one channel a slot.
#include <memory>

#include "platform/host.h"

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

private:
    std::shared_ptr<AudioState> audio_;
};

}  // namespace sg
