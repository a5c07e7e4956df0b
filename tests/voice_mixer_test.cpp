#include "platform/voice_mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace sg {
namespace {

// The game's mixer: voices summed and clipped,
// each play's end told back to the game's thread.
TEST(VoiceMixer, SumsClipsAndTellsEachPlaysEnd) {
    auto mixer = std::make_unique<VoiceMixer>();
    const std::vector<int16_t> loud(8, 30000), quiet(8, -1000), low(8, -30000);
    std::vector<int16_t> out(16);

    // Two voices add up, clipped once; one side's gain halves it.
    const uint32_t a = mixer->Play(0, loud.data(), 4, false, 1.0f, 0.5f);
    const uint32_t b = mixer->Play(1, loud.data(), 4, false, 1.0f, 0.5f);
    const uint32_t c = mixer->Play(2, quiet.data(), 2, false, 1.0f, 1.0f);
    ASSERT_GT(b, a);
    EXPECT_TRUE(mixer->Playing(0, a));
    mixer->Mix(out.data(), 8);
    EXPECT_EQ(out[0], 32767);          // 30000 + 30000 - 1000
    EXPECT_EQ(out[1], 29000);          // 15000 + 15000 - 1000
    EXPECT_EQ(out[4], 32767);          // the short voice has ended
    EXPECT_EQ(out[5], 30000);
    EXPECT_EQ(out[8], 0);              // all three have ended
    EXPECT_FALSE(mixer->Playing(0, a));
    EXPECT_FALSE(mixer->Playing(2, c));

    const uint32_t d = mixer->Play(3, low.data(), 4, false, 1.0f, 1.0f);
    const uint32_t e = mixer->Play(4, low.data(), 4, false, 1.0f, 1.0f);
    mixer->Mix(out.data(), 1);
    EXPECT_EQ(out[0], -32768);
    EXPECT_TRUE(mixer->Playing(3, d) && mixer->Playing(4, e));

    // A play halted, one replaced by a newer on its channel, one given new
    // gains, one looping; a halt of an older play leaves the newer alone.
    mixer->Halt(3, d);
    const uint32_t f = mixer->Play(4, loud.data(), 4, true, 0.0f, 0.0f);
    mixer->SetGains(4, f, 0.1f, 0.1f);
    mixer->Halt(4, e);
    mixer->Mix(out.data(), 8);
    EXPECT_FALSE(mixer->Playing(3, d));
    EXPECT_FALSE(mixer->Playing(4, e));
    EXPECT_TRUE(mixer->Playing(4, f));
    EXPECT_EQ(out[0], 3000);
    EXPECT_EQ(out[14], 3000);  // looped round
    EXPECT_EQ(mixer->Ended(4), e);

    // With no mixing thread, everything stops at once.
    mixer->Reset();
    EXPECT_FALSE(mixer->Playing(4, f));
    mixer->Mix(out.data(), 8);
    EXPECT_EQ(out[0], 0);

    // A ring that is never read fills up: the play is refused, not lost.
    uint32_t last = 1;
    for (int i = 0; i < 1000 && last != 0; ++i) last = mixer->Play(5, loud.data(), 4, false, 1.0f, 1.0f);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(mixer->Play(VoiceMixer::kChannels, loud.data(), 4, false, 1.0f, 1.0f), 0u);
}

// The old sound device's units: the volume in hundredths of a decibel, the
// far side of a pan attenuated by as many.
TEST(VoiceMixer, GainsFromDecibelsAndPan) {
    struct Case {
        int db, pan;
        float left, right;
    };
    const Case cases[] = {
        {0, 0, 1.0f, 1.0f},           {-600, 0, 0.501187f, 0.501187f}, {-2000, 0, 0.1f, 0.1f},
        {-10000, 0, 0.0f, 0.0f},      {-20000, 0, 0.0f, 0.0f},         {500, 0, 1.0f, 1.0f},  // clamped
        {0, 600, 0.501187f, 1.0f},    {0, -600, 1.0f, 0.501187f},      {0, 10000, 0.0f, 1.0f},
        {0, -20000, 1.0f, 0.0f},      {-600, 2000, 0.0501187f, 0.501187f},
    };
    for (const Case& c : cases) {
        const VoiceGains g = GainsOf(c.db, c.pan);
        EXPECT_NEAR(g.left, c.left, 1e-6) << c.db << " dB, pan " << c.pan;
        EXPECT_NEAR(g.right, c.right, 1e-6) << c.db << " dB, pan " << c.pan;
    }
}

// The game's thread commands while the mixing thread mixes, as an output's
// callback does; under ThreadSanitizer (sg_voice_mixer_tsan) a shared datum
// touched without its atomic shows here. Every play ends, and ends once.
TEST(VoiceMixer, CommandsWhileMixingOnAnotherThread) {
    auto mixer = std::make_unique<VoiceMixer>();
    const std::vector<int16_t> sound(2 * 300, 1000);
    std::atomic<bool> done{false};
    std::thread mixing([&] {
        std::vector<int16_t> out(2 * 512);
        while (!done.load()) mixer->Mix(out.data(), 512);
        mixer->Mix(out.data(), 512);  // the last commands, and every voice to its end
    });
    std::vector<uint32_t> last(VoiceMixer::kChannels, 0);
    for (int i = 0; i < 20000; ++i) {
        const int ch = i % 11;
        const uint32_t play = mixer->Play(ch, sound.data(), 300, false, 0.5f, 0.5f);
        if (play == 0) {
            std::this_thread::yield();  // a full ring
            continue;
        }
        EXPECT_GT(play, last[static_cast<size_t>(ch)]);
        last[static_cast<size_t>(ch)] = play;
        mixer->SetGains(ch, play, 0.25f, 1.0f);
        if (i % 3 == 0) mixer->Halt(ch, play);
        (void)mixer->Playing(ch, play);
    }
    done.store(true);
    mixing.join();
    for (int ch = 0; ch < 11; ++ch) {
        EXPECT_FALSE(mixer->Playing(ch, last[static_cast<size_t>(ch)])) << ch;
        EXPECT_EQ(mixer->Ended(ch), last[static_cast<size_t>(ch)]) << ch;
    }
}

}  // namespace
}  // namespace sg
