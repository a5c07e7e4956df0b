/*
 * Moves the cycle by doubling or halving it on what Observe is told. Each move goes through
 * Change, which restarts the steady count and the settling spell.
 */
#include "platform/sound_cycle.h"

#include <algorithm>

namespace sg {

uint32_t SoundCycle::Start(bool realTime) {
    *this = SoundCycle{};
    Change(realTime ? kShortest : kShortest * 2);
    floor_ = cycle_;
    return cycle_;
}

void SoundCycle::Change(uint32_t cycle) {
    cycle_ = cycle;
    steady_ = 0;
    settle_ = kSettle;
}

uint32_t SoundCycle::Observe(uint64_t frames, uint32_t breaks) {
    if (settle_ > 0) {
        const uint64_t settled = std::min(frames, settle_);
        settle_ -= settled;
        frames -= settled;
        // Breaks are dropped only if the whole report falls within the settling spell: with 12000
        // frames left, a report of 12001 keeps its breaks.
        if (frames == 0) breaks = 0;
    }
    if (breaks > 0) {
        if (trial_) wait_ = std::min(wait_ * 2, kLongestWait);
        trial_ = false;
        steady_ = 0;
        if (cycle_ < kLongest) Change(cycle_ * 2);
        return cycle_;
    }
    steady_ += frames;
    if (trial_ && steady_ >= kSteady) {
        trial_ = false;
        wait_ = kSteady;
    }
    if (!trial_ && cycle_ > floor_ && steady_ >= wait_) {
        trial_ = true;
        Change(cycle_ / 2);
    }
    return cycle_;
}

}  // namespace sg
