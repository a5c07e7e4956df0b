#pragma once
// The game's own sound on PipeWire: the pool's buffers mixed by the game's
// mixer into a stream that the graph fills on its own real-time thread, so a
// shot is heard one cycle after the buffer that starts it, not two as
// through SDL's PipeWire driver. The sounds are converted by SDL.
#include <chrono>
#include <memory>

#include "platform/host.h"

namespace sg {

struct PipeWireState;

class PipeWireSound {
public:
    PipeWireSound();
    ~PipeWireSound();
    PipeWireSound(const PipeWireSound&) = delete;
    PipeWireSound& operator=(const PipeWireSound&) = delete;

    // Connects the stream; false when PipeWire or its server cannot be had.
    bool Open();
    // Ends the stream; buffers still held go quiet.
    void Close();
    bool IsOpen() const;
    std::unique_ptr<HostSoundDevice> Device();
    // Called often: a stream the server dropped, or that has stopped being
    // asked for sound, is made again a few times a second until it is back.
    void KeepOpen();

private:
    std::shared_ptr<PipeWireState> state_;
    std::chrono::steady_clock::time_point nextTry_{}, lastLook_{};
};

}  // namespace sg
