#pragma once
// The graph's cycle the game's stream asks for: the shortest that plays
// without a break on the machine it runs on. A shot is heard about one cycle
// after the click, so shorter is better, until the thread that fills is
// late: then the sink plays silence. A real-time thread keeps the shortest
// cycle even with every core busy; an ordinary one starts at twice that.
// Breaks step the cycle up at once; it steps down again only by trying the
// shorter cycle after a long spell without a break, and goes back up at the
// trial's first break, waiting twice as long before the next trial.
//
// Fed with what the filling thread met, on the game's thread; no PipeWire here.
#include <cstdint>

namespace sg {

class SoundCycle {
public:
    static constexpr uint32_t kRate = 48000;
    // Frames a cycle: PipeWire's own default bounds the longest.
    static constexpr uint32_t kShortest = 256, kLongest = 2048;
    // Played this long at one cycle without a break, the shorter one is tried.
    static constexpr uint64_t kSteady = uint64_t{kRate} * 60;
    static constexpr uint64_t kLongestWait = kSteady * 16;
    // Breaks met this soon after a change were the old cycle's, or the change's own.
    static constexpr uint64_t kSettle = kRate / 4;

    // The filling thread's first fill: whether it runs real-time.
    // Returns the cycle to ask for.
    uint32_t Start(bool realTime);
    // Since the last look: the frames filled, and the breaks met (fills
    // that came late). Returns the cycle to ask for.
    uint32_t Observe(uint64_t frames, uint32_t breaks);
    uint32_t Cycle() const { return cycle_; }

private:
    void Change(uint32_t cycle);

    uint32_t floor_ = kShortest;  // the start's cycle: never shorter
    uint32_t cycle_ = kShortest;
    uint64_t steady_ = 0;  // frames at this cycle since its last break
    uint64_t settle_ = 0;
    uint64_t wait_ = kSteady;
    bool trial_ = false;  // the shorter cycle, on trial until it has been steady for kSteady
};

}  // namespace sg
