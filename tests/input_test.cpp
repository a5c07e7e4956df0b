// The pointer, the second timer and the countdown.
#include <gtest/gtest.h>

#include <limits>

#include "tests/fixtures.h"

using namespace sgtest;

TEST(Pointer, MoveIsStoredUnchanged) {
    Game g;
    g.Boot();
    g.host.MoveAt(g.host.now, 123.5f, 0.25f);
    g.f.PumpEvents();
    EXPECT_FLOAT_EQ(g.f.MouseX, 123.5f);
    EXPECT_FLOAT_EQ(g.f.MouseY, 0.25f);
}

TEST(SecondTimer, LeftRunningForDaysKeepsTheGameGoing) {
    Game g;
    g.Boot();
    g.f.Seconds = std::numeric_limits<int16_t>::max() - 1;
    g.f.Timer1_Timer();
    g.f.Timer1_Timer();
    g.f.Timer1_Timer();
    EXPECT_EQ(g.f.Seconds, std::numeric_limits<int16_t>::max());
}

TEST(Countdown, MenuButtonEndsItAndKeepsPhaseOver) {
    for (int16_t mode : {1, 2}) {
        Game g;
        g.Boot();
        g.f.GameMode = mode;
        g.f.RoundLength = 15;
        g.f.Level = 4;
        g.f.Running = true;
        int frames = 0;
        g.host.onPresent = [&](sg::HeadlessHost& h) {
            if (++frames == 10) h.ClickAtPoint(200, 560);
        };
        g.host.StartLimit(20'000);
        g.f.DownCount();
        EXPECT_EQ(frames, 10);
        EXPECT_FALSE(g.f.CountingDown);
        EXPECT_TRUE(g.f.PhaseOver);
        EXPECT_TRUE(g.f.QuitToMenu);
        EXPECT_EQ(g.f.Seconds, 0);
        EXPECT_TRUE(g.f.Timer1.Enabled());
        if (mode == 2) {
            EXPECT_GE(g.f.ScopeTargetX, 224);  // placed all the same
        }
    }
}

TEST(Countdown, EachDigitShowsForAWholeSecond) {
    Game g;
    g.Boot();
    g.f.GameMode = 1;
    g.f.RoundLength = 15;
    g.f.Level = 4;
    g.f.Running = true;
    g.f.Timer1.SetEnabled(true);
    g.host.now += 900;  // a timer already on restarts its period
    std::vector<std::pair<std::string, uint64_t>> shown;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        for (const auto& t : h.texts)
            if (t.points == 72 && (shown.empty() || shown.back().first != t.text)) shown.emplace_back(t.text, h.now);
    };
    const uint64_t start = g.host.now;
    g.f.DownCount();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].first, "5");
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_NEAR(double(shown[i].second - shown[i - 1].second), 1000, 20);
    EXPECT_NEAR(double(g.host.now - start), 5000, 40);
    EXPECT_FALSE(g.f.PhaseOver);
    EXPECT_EQ(g.f.Seconds, 0);
}
