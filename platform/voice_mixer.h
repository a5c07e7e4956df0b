#pragma once
// The game's own mixer, for every output that asks for sound on a thread of
// its own (PipeWire's graph, SDL's audio callback): one voice a pool slot,
// summed and clipped into 16-bit stereo.
//
// The game's thread and the mixing thread share no lock. The game sends
// commands through a ring with one writer and one reader; each voice's end
// comes back as the number of the last play that ended on its channel. A
// sound's frames are converted before they are played and stay where they
// are while a voice may read them (the sender keeps them).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace sg {

// A voice's gains, 0..1 a side, from the old sound device's units: volume in
// hundredths of a decibel (0 full, -10000 silent), pan -10000 (left) ..
// +10000 (right), the far side attenuated by |pan| hundredths of a decibel.
struct VoiceGains {
    float left, right;
};
VoiceGains GainsOf(int hundredthsDb, int pan);

class VoiceMixer {
public:
    static constexpr int kChannels = 32;
    static constexpr int kRate = 48000;  // frames a second, stereo

    // ---- the game's thread
    // Starts frames (stereo, interleaved) on a channel, replacing what it
    // plays; gains 0..1 a side. The play's number (above every earlier
    // one), or 0 when the ring is full and nothing was sent.
    uint32_t Play(int channel, const int16_t* frames, uint32_t count, bool loop, float left, float right);
    // Stops the channel's voice if it is still the play numbered so.
    void Halt(int channel, uint32_t play);
    // New gains for the play numbered so, if it still plays.
    void SetGains(int channel, uint32_t play, float left, float right);
    // Whether the play numbered so has not ended yet, as far as the mixing
    // thread has said.
    bool Playing(int channel, uint32_t play) const;
    // The last play numbered on the channel that the mixing thread has let go.
    uint32_t Ended(int channel) const { return ended_[static_cast<size_t>(channel)].load(std::memory_order_acquire); }
    // With no mixing thread at work (before it starts, after it stopped):
    // every voice silent, every play ended, the ring empty.
    void Reset();

    // ---- the mixing thread: nothing here locks, allocates or waits.
    void Mix(int16_t* out, uint32_t frames);

private:
    enum class Kind : uint8_t { kPlay, kHalt, kGains };
    struct Command {
        Kind kind;
        uint8_t channel;
        bool loop;
        uint32_t play;
        const int16_t* frames;
        uint32_t count;
        float left, right;
    };
    struct Voice {
        const int16_t* frames = nullptr;  // null: silent
        uint32_t count = 0, at = 0;
        bool loop = false;
        uint32_t play = 0;
        float left = 0, right = 0;
    };
    bool Send(const Command& c);
    void Let(Voice& v, int channel);

    static constexpr size_t kRing = 256;  // a power of two
    std::array<Command, kRing> ring_{};
    static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
                  "the mixing thread may take no lock");
    std::atomic<size_t> head_{0};  // written by the game's thread
    std::atomic<size_t> tail_{0};  // written by the mixing thread
    std::array<Voice, kChannels> voices_{};
    std::array<std::atomic<uint32_t>, kChannels> ended_{};
    uint32_t next_ = 0;  // the game's thread's
};

}  // namespace sg
