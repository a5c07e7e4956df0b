/*
 * Drives SoundCycle with scripted looks and checks the cycle it asks for after each. A look gives
 * the frames that went by and the breaks met in them, so all times here are counted in frames and
 * no real clock runs. The object carries state from look to look: whether a change is still
 * settling, how long the sound has been steady and how long to wait before a shorter cycle is
 * tried. Start() comes first and sets the cycle the looks then move.
 */
#include "platform/sound_cycle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sg {
namespace {

constexpr uint64_t kSecond = SoundCycle::kRate;
constexpr uint64_t kMinute = 60 * kSecond;

struct Look {
    uint64_t frames;
    uint32_t breaks;
    uint32_t cycle;  // asked for after it
};

struct Case {
    const char* what;
    bool realTime;
    uint32_t start;
    std::vector<Look> looks;
};

// Each case: what the filling thread got, then what the fills met, look by
// look, and the cycle asked for after each look.
TEST(SoundCycle, KeepsTheShortestCycleThatPlaysWithoutABreak) {
    // Steady time counts only past the settling, a quarter of a second after a change. In the case
    // of the look that ends the settling, that look leaves 3/4 s; with the 59.5 s after it this
    // makes 60.25 s, over the minute, so 256 is tried. Dropping the look whole would fall short.
    const std::vector<Case> cases = {
        {"a real-time thread keeps the shortest cycle", true, 256, {{10 * kMinute, 0, 256}}},
        {"an ordinary thread starts longer and never tries shorter", false, 512, {{10 * kMinute, 0, 512}}},
        {"a break steps up at once, each look once, to the longest; not while the start settles",
         false,
         512,
         {{kSecond / 8, 2, 512}, {kSecond, 3, 1024}, {kSecond, 1, 2048}, {kSecond, 1, 2048}}},
        {"breaks met while a change settles were the old cycle's; a look past it counts",
         true,
         256,
         {{kSecond, 1, 512}, {kSecond / 8, 5, 512}, {kSecond / 8, 0, 512}, {1, 1, 1024}}},
        {"a look that ends the settling counts what follows it",
         true,
         256,
         {{kSecond, 1, 512}, {kSecond, 0, 512}, {kMinute - kSecond / 2, 0, 256}}},
        {"steady a minute, the shorter cycle is tried; kept when it holds",
         true,
         256,
         {{kSecond, 1, 512},
          {kSecond / 4, 0, 512},
          {kMinute - 1, 0, 512},
          {1, 0, 256},
          {10 * kMinute, 0, 256}}},
        {"a trial that breaks goes back up, and the next waits twice as long",
         true,
         256,
         {{kSecond, 1, 512},
          {kSecond / 4 + kMinute, 0, 256},
          {kSecond, 1, 512},
          {kSecond / 4 + kMinute, 0, 512},
          {kMinute, 0, 256},
          {kSecond, 1, 512},
          {kSecond / 4 + 4 * kMinute - 1, 0, 512},
          {1, 0, 256}}},
        {"a trial that held resets the wait",
         true,
         256,
         {{kSecond, 1, 512},
          {kSecond / 4 + kMinute, 0, 256},
          {kSecond, 1, 512},
          {kSecond / 4 + 2 * kMinute, 0, 256},
          {kSecond / 4 + kMinute, 0, 256},
          {kSecond, 1, 512},
          {kSecond / 4 + kMinute, 0, 256}}},
        {"steps down one at a time, a steady spell each",
         false,
         512,
         {{kSecond, 1, 1024},
          {kSecond, 1, 2048},
          {kSecond / 4 + kMinute, 0, 1024},
          {kSecond / 4 + kMinute - 1, 0, 1024},
          {1, 0, 512},
          {100 * kMinute, 0, 512}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundCycle cycle;
        EXPECT_EQ(cycle.Start(c.realTime), c.start);
        for (size_t i = 0; i < c.looks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(cycle.Observe(c.looks[i].frames, c.looks[i].breaks), c.looks[i].cycle);
        }
    }
}

// However many trials break, one is still made every so often: a load that
// ends leaves the game at the shorter cycle again.
TEST(SoundCycle, TriesAgainAtLeastEveryLongestWait) {
    SoundCycle cycle;
    cycle.Start(true);
    cycle.Observe(kSecond, 1);
    for (int trial = 0; trial < 12; ++trial) {
        cycle.Observe(SoundCycle::kSettle, 0);
        // The settling is used up by a look of its own, so this one is steady time throughout.
        // Without a bound the wait would double with each broken trial, from one minute to 2048 by
        // the twelfth.
        cycle.Observe(SoundCycle::kLongestWait, 0);
        ASSERT_EQ(cycle.Cycle(), 256u) << trial;
        cycle.Observe(kSecond, 1);
        ASSERT_EQ(cycle.Cycle(), 512u);
    }
    // A restart forgets what the last stream met.
    EXPECT_EQ(cycle.Start(true), 256u);
}

}  // namespace
}  // namespace sg
