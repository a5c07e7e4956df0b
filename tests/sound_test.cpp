// The sound pool: eleven voices taken round-robin, each request re-read from disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fixtures.h"

using namespace sgtest;

// The folder is kept with a backslash at its end, so a file name can be appended to it directly.
// Booting fills the slots without playing, so the cursor is still at 0 and the host has recorded
// no play.
TEST(SoundPool, StartUpLoadsElevenSlotsAndLeavesTheCursor) {
    Game g;
    g.Boot();
    ASSERT_EQ(g.f.SoundSlots.size(), 11u);
    for (const auto& s : g.f.SoundSlots) EXPECT_TRUE(s.Loaded);
    EXPECT_EQ(g.f.CurrentSlot, 0);
    EXPECT_EQ(g.f.SoundFolder, g.folder.path + "\\");
    EXPECT_TRUE(g.host.plays.empty());
}

TEST(SoundPool, FinishedSlotIsReusedAndBusySlotsAreSkipped) {
    Game g;
    g.Boot();
    g.f.PlaySoundAnyBuffer("fire.wav", 100, 50, 0);
    // The clock moves only when the test moves it. After 400 ms slot 0 has finished and is taken
    // again; the third request comes at that same instant, finds slot 0 busy and goes on to slot
    // 1.
    g.host.now += 400;  // longer than the 0.3 s sound
    g.f.PlaySoundAnyBuffer("fire.wav", 100, 50, 0);
    g.f.PlaySoundAnyBuffer("reload.wav", 100, 50, 0);
    ASSERT_EQ(g.host.plays.size(), 3u);
    EXPECT_EQ(g.host.plays[0].slot, 0);
    EXPECT_EQ(g.host.plays[1].slot, 0);
    EXPECT_EQ(g.host.plays[2].slot, 1);
    EXPECT_EQ(g.host.plays[2].file, "reload.wav");
}

TEST(SoundPool, EveryVoiceBusyTakesTheOneThatStartedFirstWithoutWaiting) {
    Game g;
    WriteWav(g.folder / "long.wav", 1.0);
    g.Boot();
    const uint64_t start = g.host.now;
    // The long sound takes slot 0 and the ten short ones take slots 1 to 10, which leaves the
    // cursor at 10.
    g.f.PlaySoundAnyBuffer("long.wav", 100, 50, 0);
    for (int i = 0; i < 10; ++i) g.f.PlaySoundAnyBuffer("fire.wav", 100, 50, 0);
    // The short sounds end; new ones fill their slots round the long one.
    g.host.now += 350;
    // The search begins at the cursor itself: slot 10 has finished and goes first, slot 0 is still
    // busy and is passed over, then come 1 to 9. Hence the cursor ends at 9.
    for (int i = 0; i < 10; ++i) g.f.PlaySoundAnyBuffer("fire.wav", 100, 50, 0);
    ASSERT_EQ(g.f.CurrentSlot, 9);

    // Round-robin would go on to slot 10; the long sound is the oldest.
    g.f.PlaySoundAnyBuffer("reload.wav", 100, 50, 0);
    // 1 long, 10 short, 10 short again and this one make 22, so index 22 below is the first play
    // of the storm.
    ASSERT_EQ(g.host.plays.size(), 22u);
    EXPECT_EQ(g.host.plays.back().slot, 0);
    EXPECT_EQ(g.host.plays.back().file, "reload.wav");
    EXPECT_EQ(g.host.plays.back().at, start + 350);
    EXPECT_EQ(g.f.CurrentSlot, 0);

    // A storm of requests never moves the clock, and each takes the next oldest.
    for (int i = 0; i < 2000; ++i) g.f.PlaySoundAnyBuffer("fire.wav", 100, 50, 0);
    EXPECT_EQ(g.host.now, start + 350);
    ASSERT_EQ(g.host.plays.size(), 2022u);
    // Slots 10 and 1 to 9 all started in the same millisecond, so their age must follow the order
    // of the plays, not the clock alone.
    EXPECT_EQ(g.host.plays[22].slot, 10);
    EXPECT_EQ(g.host.plays[23].slot, 1);
}

TEST(SoundPool, MissingFilePlaysTheSlotsOldSoundWithTheNewSettings) {
    Game g;
    g.Boot();
    g.f.PlaySoundAnyBuffer("nothing-here.wav", 50, 0, 0);
    ASSERT_EQ(g.host.plays.size(), 1u);
    EXPECT_EQ(g.host.plays[0].file, "fire.wav");
    EXPECT_EQ(g.host.plays[0].volume, -3000);
    EXPECT_EQ(g.host.plays[0].pan, -10000);

    // A malformed file is a failed load too.
    WriteBytes(g.folder / "reload.wav", {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'W', 'A', 'V', 'E'});
    // Slot 0 has to be free again so that the request lands on it, where the sound from start-up
    // is still held.
    g.host.now += 400;
    g.f.PlaySoundAnyBuffer("reload.wav", 100, 50, 0);
    EXPECT_EQ(g.host.plays.back().file, "fire.wav");
}

// Volume maps to (v - 100) * 60, so 99 gives -60. Pan maps to (p - 50) * 100, so 99 gives 4900,
// but the two ends jump to -10000 and 10000 instead of 5000 either way.
TEST(SoundPool, VolumeAndPanConversionsAtTheirEnds) {
    struct Case {
        int volume, pan, wantVolume, wantPan;
    } cases[] = {
        {0, 0, -6000, -10000}, {1, 1, -5940, -4900}, {99, 99, -60, 4900}, {100, 100, 0, 10000}, {100, 50, 0, 0},
    };
    for (const Case& c : cases) {
        Game g;
        g.Boot();
        g.f.PlaySoundAnyBuffer("fire.wav", c.volume, c.pan, 0);
        ASSERT_EQ(g.host.plays.size(), 1u);
        EXPECT_EQ(g.host.plays[0].volume, c.wantVolume) << c.volume;
        EXPECT_EQ(g.host.plays[0].pan, c.wantPan) << c.pan;
    }
}

TEST(SoundPool, NoSoundFilesAtAllStillPlaysOnSilently) {
    Game g;
    // The files have to go before Boot, which is when the slots are first loaded.
    std::filesystem::remove(g.folder / "fire.wav");
    std::filesystem::remove(g.folder / "reload.wav");
    g.Boot();
    for (const auto& s : g.f.SoundSlots) EXPECT_FALSE(s.Loaded);
    g.f.PlaySoundAnyBuffer("fire.wav", 100, 50, 0);
    EXPECT_TRUE(g.host.plays.empty());
}
