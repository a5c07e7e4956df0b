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

// ---- events in the order they came ---------------------------------------------

namespace {

constexpr float kStart[] = {80, 560};
constexpr float kMenuButton[] = {200, 560};

void RunMode(Game& g) {
    if (g.f.GameMode == 1)
        g.f.Game();
    else
        g.f.game2();
}

// Leaves the mode with the Menu button at the first play frame after the
// countdown, and calls look there first.
void LeaveAtFirstPlayFrame(Game& g, const std::function<void()>& look) {
    g.host.onPresent = [&g, look, done = false](sg::HeadlessHost& h) mutable {
        if (done || !g.f.Running || g.f.CountingDown || g.f.QuitToMenu) return;
        done = true;
        look();
        h.ClickAtPoint(kMenuButton[0], kMenuButton[1]);
    };
}

}  // namespace

TEST(InputOrder, EventsBehindTheStartClickRunInsideTheCountdown) {
    for (int16_t mode : {1, 2}) {
        Game g;
        g.Enter(mode);
        // Start pressed, the pointer moving on as it is released; then moved again during the countdown.
        g.host.ClickAtPoint(kStart[0], kStart[1]);
        g.host.Move(130, 500);
        g.host.MoveAt(g.host.now + 2000, 300, 300);
        float x = 0, y = 0;
        LeaveAtFirstPlayFrame(g, [&] {
            x = g.f.MouseX;
            y = g.f.MouseY;
        });
        g.host.StartLimit(20'000);
        RunMode(g);
        EXPECT_FLOAT_EQ(x, 300) << "mode " << mode;
        EXPECT_FLOAT_EQ(y, 300) << "mode " << mode;
    }
}

TEST(InputOrder, ADoublePressOnStartInScopeModeCostsNoBullet) {
    Game g;
    g.Enter(2);
    const uint64_t pressed = g.host.now;
    g.host.ClickAtPoint(kStart[0], kStart[1]);
    g.host.Click();
    int16_t bullets = -1;
    bool phaseOver = true;
    LeaveAtFirstPlayFrame(g, [&] {
        bullets = g.f.BulletsUsed;
        phaseOver = g.f.PhaseOver;
    });
    g.host.StartLimit(20'000);
    g.f.game2();
    EXPECT_EQ(bullets, 0);
    EXPECT_FALSE(phaseOver);
    // Both presses heard at once: the second is the countdown's free shot, not a late real one.
    std::vector<uint64_t> shots;
    for (const auto& p : g.host.plays)
        if (p.file == "fire.wav") shots.push_back(p.at);
    ASSERT_GE(shots.size(), 2u);
    EXPECT_LT(shots[1] - pressed, 100u);
}

TEST(InputOrder, StartAndMenuInOneBatchLeaveAtOnce) {
    struct Case {
        int16_t mode;
        uint64_t withinMs;  // scope mode reloads once on the way out
    } cases[] = {{1, 200}, {2, 700}};
    for (const Case& c : cases) {
        Game g;
        g.Enter(c.mode);
        const uint64_t pressed = g.host.now;
        g.host.ClickAtPoint(kStart[0], kStart[1]);
        g.host.ClickAtPoint(kMenuButton[0], kMenuButton[1]);
        g.host.StartLimit(20'000);
        RunMode(g);
        EXPECT_TRUE(g.f.QuitToMenu);
        EXPECT_LT(g.host.now - pressed, c.withinMs) << "mode " << c.mode;
    }
}

// In scope mode the stored pointer is pulled into the scope's range; a click
// scores there unless a move came right before it.
TEST(InputOrder, AScopeClickWithNoMoveScoresAtThePulledPoint) {
    struct Case {
        bool moveBeforeClick;
        int16_t points;
    } cases[] = {{false, 0}, {true, 10}};
    for (const Case& c : cases) {
        Game g;
        g.Enter(2);  // no target placed yet: its aiming point is (9, 9)
        g.host.ClickAtPoint(kStart[0], kStart[1]);
        g.host.MoveAt(g.host.now + 1000, 9, 9);
        if (c.moveBeforeClick) g.host.MoveAt(g.host.now + 1500, 9, 9);
        g.host.ClickAt(g.host.now + 1500);
        LeaveAtFirstPlayFrame(g, [] {});
        g.host.StartLimit(20'000);
        g.f.game2();
        EXPECT_EQ(g.f.LastShotPoints, c.points) << "move before the click: " << c.moveBeforeClick;
    }
}

// A stall of the display in the last second of a grid round must not let two
// ticks through between one look at the clock and the next.
TEST(SecondTimer, AStallInTheLastSecondStillEndsOnTheResults) {
    Game g;
    g.Enter(1);
    g.host.StartLimit(3'600'000);
    std::vector<int> missed;
    for (int stall = 0; stall <= 3000; stall += 10) {
        // Straight into play, the clock a second from the end.
        g.f.QuitToMenu = false;
        g.f.Running = true;
        g.f.Timer1.SetEnabled(true);
        const uint64_t begun = g.host.now;
        bool stalled = false, results = false;
        g.host.onPresent = [&](sg::HeadlessHost& h) {
            if (g.f.InResults) {
                results = true;
                h.ClickAtPoint(kMenuButton[0], kMenuButton[1]);
            } else if (g.f.Seconds == 0 && g.f.Running && h.now - begun < 500) {
                g.f.Seconds = 14;
            } else if (!stalled && h.now - begun >= 300) {
                stalled = true;
                h.now += static_cast<uint64_t>(stall);
            } else if (h.now - begun > 10'000) {
                h.ClickAtPoint(kMenuButton[0], kMenuButton[1]);  // the round never ended on time
            }
        };
        g.f.Game();
        if (!results) missed.push_back(stall);
    }
    EXPECT_TRUE(missed.empty()) << "no results after stalls of " << ::testing::PrintToString(missed) << " ms";
}
