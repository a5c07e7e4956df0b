#pragma once
// A playback stream of PipeWire's, filled on the graph's own real-time
// thread: a buffer filled when the graph asks is heard one cycle later,
// where SDL's PipeWire driver, filling on its own thread after the graph has
// asked, is heard two cycles later. Linux only; elsewhere it never starts.
#include <cstdint>

namespace sg {

class PipeWireStream {
public:
    // Called on the graph's real-time thread, which it must not hold up:
    // no lock, allocation, logging or I/O. out: frames of 16-bit stereo at 48000 Hz.
    using Fill = void (*)(void* user, int16_t* out, uint32_t frames);

    PipeWireStream() = default;
    ~PipeWireStream() { Stop(); }
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // Loads PipeWire's library (once) and connects the stream, named for the
    // game, with the role "game". False when the library or the server is
    // missing, or the server refuses the stream.
    bool Start(Fill fill, void* user);
    // From the game's thread. An inactive stream is not filled and no longer
    // holds the graph at its short cycle; the sink may suspend.
    void SetActive(bool active);
    // From the game's thread, often: the cycle the stream asks the graph for
    // follows what its fills met (platform/sound_cycle.h).
    void Adapt();
    // Ends the stream; fill is not called again once it returns.
    void Stop();
    // The server went away, or dropped the stream.
    bool Failed() const;

private:
    struct Impl;
    Impl* impl_ = nullptr;
};

}  // namespace sg
