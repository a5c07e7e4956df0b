// Random input across every screen for a long stretch of virtual time: the
// game never crashes, its state stays in range and its memory stays flat.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#endif

#include <cstdlib>
#include <fstream>
#include <random>

#include "tests/fixtures.h"

using namespace sgtest;

namespace {

#ifdef _WIN32
// Gives the working set in kB, or 0 if the system will not tell. The monkey test takes 0 as a
// failed reading.
long ResidentKb() {
    PROCESS_MEMORY_COUNTERS c{};
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) return 0;
    return static_cast<long>(c.WorkingSetSize / 1024);
}
#else
// The second number in statm is the resident size in pages, counted here as 4 kB each: 2500 pages
// give 10000 kB. If the file cannot be read, the result stays 0.
long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4;
}
#endif

// The fallback serves only when the variable is unset. Text that is not a number reads as 0.
long EnvLong(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v ? std::atol(v) : fallback;
}

// The screens' flags and every value's range.
void CheckInvariants(const sg::Form1& f) {
    // The flags add up as 0 or 1, so a sum of 2 means that two screens believe they are active at
    // once.
    const int exclusive = f.InMenu + f.CountingDown + f.Reloading + f.InResults;
    ASSERT_LE(exclusive, 1) << "menu " << f.InMenu << " countdown " << f.CountingDown << " reload " << f.Reloading
                            << " results " << f.InResults << " mode " << f.GameMode;
    ASSERT_TRUE(!f.CountingDown || f.Running);
    ASSERT_TRUE(!f.Running || !(f.InMenu || f.InResults));
    ASSERT_GE(f.GameMode, 0);
    ASSERT_LE(f.GameMode, sg::kCarnetMode);  // the three choices and the « Carnet de tir »
    // Level 0 is let through as the value before a mode has set one.
    if (f.Level != 0) {
        ASSERT_GE(f.Level, 1);
        ASSERT_LE(f.Level, 5);
    }
    // RoundLength has a different range in each mode, so it is checked only once the menu has been
    // left.
    const bool inMode = !f.InMenu;
    ASSERT_TRUE(!(f.GameMode == 1 && inMode) || f.RoundLength == 15 || f.RoundLength == 30 || f.RoundLength == 45);
    ASSERT_TRUE(!(f.GameMode == 2 && inMode) || (f.RoundLength >= 12 && f.RoundLength <= 36));
    // 0 and -1 are accepted besides the placing range, as the scope target need not have been
    // placed.
    ASSERT_TRUE(f.ScopeTargetX == 0 || f.ScopeTargetX == -1 || (f.ScopeTargetX >= 224 && f.ScopeTargetX <= 306));
    ASSERT_TRUE(f.ScopeTargetY == 0 || (f.ScopeTargetY >= 133 && f.ScopeTargetY <= 172));
    ASSERT_GE(f.LastShotPoints, 0);
    ASSERT_LE(f.LastShotPoints, 10);
    ASSERT_GE(f.CurrentSlot, 0);
    ASSERT_LE(f.CurrentSlot, 10);
    ASSERT_GE(f.BulletsUsed, 0);
    ASSERT_LE(f.BulletsUsed, 11);
    int shown = 0;
    for (int c = 1; c <= 4; ++c)
        for (int r = 1; r <= 4; ++r) shown += f.Grid[c][r].Shown;
    // There are five target slots, so no more than five cells can be up together.
    ASSERT_LE(shown, 5);
    ASSERT_LE(f.Hits, f.Shots);
}

}  // namespace

TEST(Monkey, RandomClicksOnEveryScreenKeepTheStateInRange) {
    const long virtualMinutes = EnvLong("SG_MONKEY_MINUTES", 10);
    const auto seed = static_cast<uint32_t>(EnvLong("SG_MONKEY_SEED", 20261221));
    ProgramFolder folder;
    // The host outlives each Form1 made below, so virtual time and the frame count run on from one
    // start of the game to the next.
    sg::HeadlessHost host(folder.path);
    std::mt19937 rng(seed);
    // Where a player clicks: every button and tile, the grid, the playfield, anywhere.
    const float spots[][2] = {{225, 295}, {575, 295}, {80, 560},  {200, 560}, {272, 560}, {417, 560}, {453, 560},
                              {600, 560}, {311, 565}, {457, 565}, {270, 250}, {300, 300}, {120, 100}, {500, 400}};
    long pumps = 0, events = 0, runs = 0;
    long rssAtStart = 0, rssPeak = 0;
    const uint64_t end = host.now + static_cast<uint64_t>(virtualMinutes) * 60'000;
    host.onPresent = [&](sg::HeadlessHost& h) {
        // The baseline waits for frame 200, so that what the game loads at the start does not
        // count as growth.
        if (h.frames == 200) rssAtStart = ResidentKb();
        if (h.frames % 500 == 0) rssPeak = std::max(rssPeak, ResidentKb());
        // Once time is up, each frame asks the window to close, which lets Run return and the
        // outer loop stop.
        if (h.now >= end) {
            h.CloseAt(h.now);
            return;
        }
        std::uniform_int_distribution<int> what(0, 9);
        // Of ten equal draws, four move the pointer, two click a listed spot and four do nothing,
        // so the game also gets idle frames.
        const int w = what(rng);
        if (w < 4) {
            // The range reaches 5 pixels past each edge of the 800 by 600 picture, to try
            // positions outside it.
            h.Move(std::uniform_real_distribution<float>(-5, 805)(rng), std::uniform_real_distribution<float>(-5, 605)(rng));
            ++events;
        } else if (w < 6) {
            const auto& s = spots[std::uniform_int_distribution<size_t>(0, std::size(spots) - 1)(rng)];
            h.ClickAtPoint(s[0], s[1]);
            events += 2;
        }
    };
    // Ten minutes more than the test needs, so the limit matters only if the game does not close
    // when asked.
    host.StartLimit(static_cast<uint64_t>(virtualMinutes + 10) * 60'000);
    // The quit box is fair game: the player starts the game again, until the time is up.
    while (host.now < end) {
        sg::Form1 f(host);
        f.window().SetAfterPump([&] {
            ++pumps;
            CheckInvariants(f);
            // A failed ASSERT returns only from CheckInvariants, and the game would play on.
            // Throwing ProgramEnd stops it, and the check after Run then ends the test.
            if (::testing::Test::HasFatalFailure()) throw sg::ProgramEnd{99};
        });
        const int status = f.Run();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(status, 0);
        ++runs;
    }
    // Guards against a run that passes because hardly anything was checked.
    EXPECT_GT(pumps, 1000);
    // Memory stays flat: no more than a little growth after warming up.
    // (AddressSanitizer's quarantine holds freed memory, so only without it.)
#ifndef __SANITIZE_ADDRESS__
    ASSERT_GT(rssAtStart, 0) << "resident memory could not be read";
    EXPECT_LT(rssPeak - rssAtStart, 8 * 1024) << "resident memory grew from " << rssAtStart << " kB";
#endif
    RecordProperty("events", static_cast<int>(events));
    RecordProperty("pumps", static_cast<int>(pumps));
    RecordProperty("runs", static_cast<int>(runs));
    RecordProperty("virtual_minutes", static_cast<int>(virtualMinutes));
}

TEST(LongRun, TenHoursOnTheMenuWithTheTimerLeftRunning) {
    Game g;
    // At one frame a second, ten hours take 36,000 frames; at 16 ms they would take 2,250,000.
    g.host.refreshMs = 1000;  // a slow display, so ten hours pass in few frames
    // Each step waits for the state that the previous click should bring about, then clicks once
    // and moves on. A click that goes wrong leaves the step where it was, and the message at the
    // end names it.
    enum { GridTile, Start, Leave, Idle, Again, Started, Done } step = GridTile;
    uint64_t idleUntil = 0;
    int16_t timeLeftAfterStart = -1;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        auto& f = g.f;
        switch (step) {
            case GridTile:
                h.ClickAtPoint(225, 295);
                step = Start;
                break;
            case Start:
                if (!f.InMenu && !f.Running) {
                    h.ClickAtPoint(80, 560);
                    step = Leave;
                }
                break;
            case Leave:
                if (f.Running && !f.CountingDown) {
                    h.ClickAtPoint(200, 560);
                    idleUntil = h.now + 10ull * 3600 * 1000;
                    step = Idle;
                }
                break;
            case Idle:
                if (h.now >= idleUntil) {
                    EXPECT_TRUE(f.InMenu);
                    EXPECT_TRUE(f.Timer1.Enabled());
                    // Ten hours are 36,000 ticks, more than an int16_t can hold, so the count must
                    // stop at 32767 and not wrap.
                    EXPECT_EQ(f.Seconds, 32767);
                    h.ClickAtPoint(225, 295);
                    step = Again;
                }
                break;
            case Again:
                if (!f.InMenu && !f.Running) {
                    // Back to a normal frame rate, so that the first play frame comes before a
                    // second of the round has gone.
                    h.refreshMs = 16;
                    h.ClickAtPoint(80, 560);
                    step = Started;
                }
                break;
            case Started:
                if (f.Running && !f.CountingDown) {
                    timeLeftAfterStart = f.TimeLeft;
                    h.ClickAtPoint(200, 560);
                    step = Done;
                }
                break;
            case Done:
                if (f.InMenu) h.ClickAtPoint(340, 570);
                break;
        }
    };
    EXPECT_EQ(g.Run(11ull * 3600 * 1000), 0);
    EXPECT_EQ(step, Done) << "stuck at step " << static_cast<int>(step);
    // The new round must start from its full 15 seconds, untouched by the 32767 left from the
    // menu.
    EXPECT_EQ(timeLeftAfterStart, 15);
}
