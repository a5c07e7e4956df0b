#pragma once
// How the SDL host tells a sound output gone, for either output it plays on.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace sg::sound_timing {

// How often a lost device is tried again; the first try waits as long, so
// that a server on its way out is not the one reached.
constexpr std::chrono::milliseconds kRetry{250};
// A device that has not asked for sound for this long has gone, whatever
// SDL says: a server that is killed takes its device without a word. Until
// sound flows the wait is longer: a PulseAudio sink may take a new stream
// only at the end of the block it renders, over two seconds later.
constexpr std::chrono::milliseconds kSilentDevice{1000};
constexpr std::chrono::milliseconds kSilentNewDevice{3000};
constexpr uint32_t kFlowing = 4;  // mixes
// A game held up this long between two looks (stopped, or the machine
// asleep) gives its device as long again: its audio thread was held up too.
constexpr std::chrono::milliseconds kHeldUp{500};

inline uint64_t Now() {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Kept by the thread that mixes, at every mix.
struct MixClock {
    std::atomic<uint64_t> lastMix{0};  // steady clock ticks
    std::atomic<uint32_t> mixes{0};    // since the device was opened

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

}  // namespace sg::sound_timing
