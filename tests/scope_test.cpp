// Scope mode: the shot score, the scope view, the round loop and a whole game.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/fixtures.h"

using namespace sgtest;

namespace {

// Frame positions the tests click. kStart begins a round from the setup screen and, on the
// results, goes back to setup; kMenuButton leaves from a running round as well as from the
// results.
constexpr float kStart[] = {80, 560};
constexpr float kMenuButton[] = {200, 560};
constexpr float kScopeLevelUp[] = {457, 560};

// Draws one frame without game2's loop, so a test sets the fields by hand, calls this, then reads
// the pixels. Draw2 also pumps input, so events queued beforehand take effect inside this call.
void DrawFrame(Game& g) {
    g.f.Draw2();
    g.f.Primary->Flip(nullptr, 1);
}

struct Px {
    int x, y;
    uint8_t c;
};

// The checks are non-fatal, so one run lists every wrong pixel. The casts to int make gtest print
// colour indexes as numbers instead of characters.
void ExpectPixels(const Game& g, const std::vector<Px>& px, const std::string& what) {
    for (const Px& p : px)
        EXPECT_EQ(int(g.host.Pixel(p.x, p.y)), int(p.c)) << what << ": pixel (" << p.x << "," << p.y << ")";
}

std::string TextAt(const sg::HeadlessHost& h, int x, int y) {
    for (const auto& t : h.texts)
        if (t.x == x && t.y == y) return t.text;
    return "<none>";
}

// Returns the start times of one sound, so the size tells how often it played and the entries tell
// when.
std::vector<uint64_t> PlaysOf(const sg::HeadlessHost& h, const std::string& file) {
    std::vector<uint64_t> at;
    for (const auto& p : h.plays)
        if (p.file == file) at.push_back(p.at);
    return at;
}

}  // namespace

// The expected score is 10 less the whole part of the distance, never below 0. For (7, 7) the
// distance is 9.899, whole part 9, score 1; at (6, 8) it is exactly 10 and the score is 0. The
// negative offsets show that direction does not matter.
TEST(ScopeScore, TenDownToZeroByDistanceFromTheAimingPoint) {
    struct Case {
        float dx, dy;
        int16_t want;
    } cases[] = {{0, 0, 10}, {0.9f, 0, 10}, {1, 0, 9},  {3, 4, 5},     {7, 7, 1},
                 {6, 8, 0},  {100, 0, 0},   {-60, -80, 0}, {-3, -4, 5}};
    Game g;
    g.f.ScopeTargetX = 224;
    g.f.ScopeTargetY = 133;  // aiming point (233, 142)
    for (const Case& c : cases) {
        g.f.MouseX = 233 + c.dx;
        g.f.MouseY = 142 + c.dy;
        EXPECT_EQ(g.f.calcul(), c.want) << c.dx << "," << c.dy;
    }
}

// The scope is a 200 px square whose corner lies 100 px left of and above the pointer. Draw2 pulls
// the pointer into x 101..447 and y 101..419, which keeps the square inside the playfield ending
// at x 548 and y 520; black fills the rest of it.
TEST(ScopeView, PointerPulledIntoRangeWithTheReticleAndTheFourBands) {
    const uint8_t B = sg::kBlackIndex, R = colour::Mire2, F = colour::Back21, G = colour::Back2;
    // The reticle's cross lies on the pointer; its see-through disc shows the field.
    const std::vector<Px> nearCorner = {
        {101, 1, R},   {1, 101, R},   {0, 101, B},   {101, 0, B},    // corner at (1, 1)
        {151, 151, F}, {60, 60, F},                                  // the field inside the square
        {200, 101, R}, {201, 101, B}, {548, 300, B}, {549, 300, G},  // right band from x 201 to 548
        {101, 200, R}, {101, 201, B}, {101, 520, B}, {101, 521, G},  // band below, to y 520
    };
    // At the far limit the square covers x 347..546 and y 319..518, so the right and lower bands
    // shrink to two pixels each.
    const std::vector<Px> farCorner = {
        {447, 319, R}, {347, 419, R}, {346, 419, B}, {447, 318, B},  // corner at (347, 319)
        {397, 369, F},
        {546, 419, R}, {547, 419, B}, {548, 419, B}, {549, 419, G},  // right band 547..548
        {447, 518, R}, {447, 519, B}, {447, 520, B}, {447, 521, G},  // band below 519..520
    };
    struct Case {
        float x, y, wantX, wantY;
        // A reference into the vectors above, which outlive the table. (547, 519) is the last
        // point that still gets the scope: x 548 or y 520 already gives the plain view.
        const std::vector<Px>& px;
    } cases[] = {{50, 60, 101, 101, nearCorner}, {500, 450, 447, 419, farCorner}, {547, 519, 447, 419, farCorner}};
    for (const Case& c : cases) {
        Game g;
        g.Enter(2);
        g.f.MouseX = c.x;
        g.f.MouseY = c.y;
        DrawFrame(g);
        // The stored position itself is changed, not just where the reticle is drawn, so calcul
        // scores from the pulled point.
        EXPECT_FLOAT_EQ(g.f.MouseX, c.wantX);
        EXPECT_FLOAT_EQ(g.f.MouseY, c.wantY);
        ExpectPixels(g, c.px, std::to_string(int(c.x)) + "," + std::to_string(int(c.y)));
    }
}

// Each row after the first removes one condition for showing the target: a running round, a target
// x above 0, or a pointer in scope range. For x 0 and -1 the pointer sits at (101, 142), so the
// sampled pixel is inside the square and cannot be hidden by the mask.
TEST(ScopeView, TargetOnlyThroughTheScopeAndOnlyWhileRunning) {
    struct Case {
        bool running;
        int16_t targetX;
        float px, py;
        uint8_t want;  // at (targetX + 12, 145)
    } cases[] = {
        {true, 224, 233, 142, colour::Target3}, {false, 224, 233, 142, colour::Back21},
        {true, 0, 101, 142, colour::Back21},    {true, -1, 101, 142, colour::Back21},
        {true, 224, 548, 300, colour::Back22},  // plain view
    };
    for (const Case& c : cases) {
        Game g;
        g.Enter(2);
        g.f.Running = c.running;
        g.f.ScopeTargetX = c.targetX;
        g.f.ScopeTargetY = 133;
        g.f.MouseX = c.px;
        g.f.MouseY = c.py;
        DrawFrame(g);
        // This point is 3 px right of and below the aiming point, which keeps it off the reticle's
        // cross when the pointer is dead on target.
        EXPECT_EQ(int(g.host.Pixel(c.targetX + 12, 145)), int(c.want)) << c.running << " " << c.targetX;
    }
}

// One coordinate at its limit is enough to lose the scope. The comparison is exact because the
// plain view must not pull the pointer at all.
TEST(ScopeView, OutsideThePlayfieldThePlainViewLeavesThePointerAlone) {
    for (auto [x, y] : {std::pair{548.0f, 300.0f}, std::pair{300.0f, 520.0f}}) {
        Game g;
        g.Enter(2);
        g.f.Running = true;
        g.f.ScopeTargetX = 224;
        g.f.ScopeTargetY = 133;
        g.f.MouseX = x;
        g.f.MouseY = y;
        DrawFrame(g);
        EXPECT_EQ(g.f.MouseX, x);
        EXPECT_EQ(g.f.MouseY, y);
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        // The target is set and the round is running, yet (236, 145) must show bare background.
        // The plain crosshair is looked for 10 px above the pointer.
        ExpectPixels(g, {{236, 145, colour::Back22}, {100, 100, colour::Back22}, {ix, iy - 10, colour::Mire}},
                     std::to_string(ix) + "," + std::to_string(iy));
    }
}

// Draw2 picks the background before its pumps but decides on reticle and mask after them. A
// pointer that leaves in between therefore gets the scope's background with nothing over it, and
// is not pulled back.
TEST(ScopeView, PointerLeavingDuringThePumpsGetsNoScopeThatFrameAndThePlainViewNext) {
    for (auto [x, y] : {std::pair{600.0f, 300.0f}, std::pair{549.0f, 300.0f}, std::pair{300.0f, 521.0f}}) {
        Game g;
        g.Enter(2);
        g.f.MouseX = 300;
        g.f.MouseY = 300;
        g.host.Move(x, y);  // handled in Draw2's pumps
        DrawFrame(g);
        EXPECT_FLOAT_EQ(g.f.MouseX, x);
        EXPECT_FLOAT_EQ(g.f.MouseY, y);
        // Neither reticle nor mask: the whole field as seen through the scope.
        const uint8_t F = colour::Back21;
        const std::string at = std::to_string(int(x)) + "," + std::to_string(int(y));
        ExpectPixels(g, {{0, 0, F}, {300, 300, F}, {200, 300, F}, {548, 10, F}, {10, 520, F}}, "leaving " + at);
        // Now the pointer is outside from the start of the frame, so the plain background and
        // crosshair appear.
        DrawFrame(g);
        ExpectPixels(g, {{100, 100, colour::Back22}, {int(x), int(y) - 10, colour::Mire}}, "next frame " + at);
    }
}

// The strip starts at x 490 and loses 30 px per bullet used: 3 used leaves 210 px, ending at x
// 699. A count of 11 must give an empty strip, not a negative width.
TEST(ScopeView, BulletStripShortensFromTheRight) {
    struct Case {
        int16_t used;
        int width;
    } cases[] = {{0, 300}, {3, 210}, {9, 30}, {10, 0}, {11, 0}};
    for (const Case& c : cases) {
        Game g;
        g.Enter(2);
        g.f.MouseX = 300;
        g.f.MouseY = 300;
        g.f.BulletsUsed = c.used;
        DrawFrame(g);
        // Both stay -1 when no bullet pixel is found, which is what the two empty cases expect.
        int left = -1, right = -1;
        for (int x = 0; x < 800; ++x)
            if (g.host.Pixel(x, 560) == colour::Bullets) {
                if (left < 0) left = x;
                right = x;
            }
        EXPECT_EQ(right, c.width ? 490 + c.width - 1 : -1) << c.used;
        EXPECT_EQ(left, c.width ? 492 : -1) << c.used;  // each bullet's first two columns are see-through
    }
}

// Nobody shoots here. The clock runs out, the bullet count is forced to 10, one reload follows,
// and the results come after it.
TEST(ScopeRound, TimeOutWithBulletsLeftStillReloadsOnceAndMovesTheTarget) {
    Game g;
    g.Enter(2);
    uint64_t timeOutAt = 0;
    int reloadPhases = 0;
    bool wasReloading = false, sawResults = false;
    int16_t secondsAtTimeOut = -1, xAtResults = 0, yAtResults = 0, bulletsAtResults = 0;
    std::vector<uint64_t> reloadsAtResults;
    std::string timeUsed;
    // game2 does not return until the game leaves the mode, so the test acts and observes from
    // this callback, run at each present.
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        auto& f = g.f;
        if (h.frames == 2) h.ClickAtPoint(kStart[0], kStart[1]);
        // Reloading stays set over many frames; counting only its rising edge gives the number of
        // reloads.
        if (f.Reloading && !wasReloading) ++reloadPhases;
        wasReloading = f.Reloading;
        // Taken once, at the first frame with the phase over. The countdown is excluded because a
        // shot can set PhaseOver there too.
        if (!timeOutAt && f.Running && !f.CountingDown && f.PhaseOver) {
            timeOutAt = h.now;
            secondsAtTimeOut = f.Seconds;
            EXPECT_EQ(f.BulletsUsed, 10);
            EXPECT_EQ(TextAt(h, 660, 12), "0");
            f.ScopeTargetY = 7;  // out of SetTarget2's reach: a move must replace it
        }
        if (f.InResults && !sawResults) {
            sawResults = true;
            xAtResults = f.ScopeTargetX;
            yAtResults = f.ScopeTargetY;
            bulletsAtResults = f.BulletsUsed;
            reloadsAtResults = PlaysOf(h, "reload.wav");
            for (const auto& t : h.texts)
                if (t.text.rfind("Temps de jeu : ", 0) == 0) timeUsed = t.text;
            h.ClickAtPoint(kMenuButton[0], kMenuButton[1]);
        }
    };
    g.host.StartLimit(60'000);
    g.f.game2();
    ASSERT_NE(timeOutAt, 0u);
    EXPECT_EQ(secondsAtTimeOut, 15);
    EXPECT_TRUE(sawResults);
    EXPECT_EQ(reloadPhases, 1);
    ASSERT_EQ(reloadsAtResults.size(), 1u);
    EXPECT_GT(reloadsAtResults[0], timeOutAt + 500);
    EXPECT_LT(reloadsAtResults[0], timeOutAt + 560);
    // An x of -1 keeps the target hidden, while a y back within 133..172 proves the target was
    // moved after the 7 planted at time out.
    EXPECT_EQ(xAtResults, -1);
    EXPECT_GE(yAtResults, 133);
    EXPECT_LE(yAtResults, 172);
    // The count was already 10 at time out and may go one higher by the results, so code using
    // BulletsUsed must cope with 11.
    EXPECT_TRUE(bulletsAtResults == 10 || bulletsAtResults == 11) << bulletsAtResults;
    EXPECT_EQ(timeUsed, "Temps de jeu : 15");
}

TEST(ScopeRound, MenuButtonInAimReloadsOnceThenLeavesWithoutResults) {
    Game g;
    g.Enter(2);
    int playFrames = 0;
    uint64_t menuAt = 0;
    bool sawResults = false;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        auto& f = g.f;
        if (h.frames == 2) h.ClickAtPoint(kStart[0], kStart[1]);
        sawResults = sawResults || f.InResults;
        // The counter moves only on frames of actual play and passes 20 once, so the button is
        // clicked a single time, well into the aim.
        if (f.Running && !f.CountingDown && ++playFrames == 20) {
            menuAt = h.now;
            h.ClickAtPoint(kMenuButton[0], kMenuButton[1]);
        }
    };
    g.host.StartLimit(60'000);
    g.f.game2();
    ASSERT_NE(menuAt, 0u);
    const auto reloads = PlaysOf(g.host, "reload.wav");
    ASSERT_EQ(reloads.size(), 1u);
    EXPECT_GT(reloads[0], menuAt + 500);
    EXPECT_LT(reloads[0], menuAt + 560);
    // Leaving must also stop the timer and hide the target, or the round would live on behind the
    // menu.
    EXPECT_FALSE(g.f.Timer1.Enabled());
    EXPECT_EQ(g.f.ScopeTargetX, -1);
    EXPECT_FALSE(g.f.Running);
    EXPECT_FALSE(sawResults);
    EXPECT_TRUE(g.f.QuitToMenu);
}

TEST(ScopeRound, ShotDuringTheCountdownScoresButCostsNoBullet) {
    Game g;
    g.Enter(2);
    // Set before game2 because the countdown shot needs a known target: 291 + 9 puts the aiming
    // point at 300 on both axes, worth 10 points.
    g.f.ScopeTargetX = 291;  // left from before; aiming point (300, 300)
    g.f.ScopeTargetY = 291;
    int countdownFrames = 0;
    size_t firesAfterSecondClick = 0;
    bool checked = false;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        auto& f = g.f;
        if (h.frames == 2) h.ClickAtPoint(kStart[0], kStart[1]);
        if (f.CountingDown) {
            ++countdownFrames;
            if (countdownFrames == 3) h.ClickAtPoint(300, 300);
            if (countdownFrames == 4) h.Click();  // a second one: silent, changes nothing
            // Looked at only after both clicks have been handled. PhaseOver is already set by the
            // first, which is why the second neither scores nor plays a sound.
            if (countdownFrames == 5) {
                EXPECT_TRUE(f.PhaseOver);
                EXPECT_EQ(f.Points, 10);
                firesAfterSecondClick = PlaysOf(h, "fire.wav").size();
            }
            return;
        }
        if (f.Running && !checked) {
            checked = true;
            // The end of the countdown clears PhaseOver without a reload or a used bullet, but the
            // points stay.
            EXPECT_EQ(f.BulletsUsed, 0);
            EXPECT_FALSE(f.PhaseOver);
            EXPECT_FALSE(f.Reloading);
            EXPECT_EQ(f.Points, 10);
            EXPECT_EQ(f.LastShotPoints, 10);
            EXPECT_EQ(TextAt(h, 670, 290), "10");
            EXPECT_EQ(h.Pixel(789, 560), colour::Bullets) << "the strip is still full";
            EXPECT_TRUE(PlaysOf(h, "reload.wav").empty());
            h.ClickAtPoint(kMenuButton[0], kMenuButton[1]);
        }
    };
    g.host.StartLimit(60'000);
    g.f.game2();
    EXPECT_TRUE(checked);
    EXPECT_EQ(firesAfterSecondClick, 2u);  // Start and the shot
}

// The callback tells the stages apart by flags: first round, results, setup again, second round.
// leftResults separates the two setups and the two rounds.
TEST(ScopeRound, NextRoundStartsAfreshButKeepsTheLastShotPoints) {
    Game g;
    g.Enter(2);
    int shots = 0;
    bool leftResults = false, checkedSetup = false;
    std::string lastShotShown;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        auto& f = g.f;
        if (f.InResults) {
            if (!leftResults) {
                leftResults = true;
                h.ClickAtPoint(kStart[0], kStart[1]);
            }
            return;
        }
        if (!f.Running) {
            if (!leftResults && h.frames == 2) h.ClickAtPoint(kStart[0], kStart[1]);
            // Checked before the second Start click, so these values come from the new setup and
            // not from the start of the round.
            if (leftResults && !checkedSetup) {
                checkedSetup = true;
                EXPECT_EQ(f.Points, 0);
                EXPECT_EQ(f.TimeLeft, 0);
                EXPECT_EQ(f.Seconds, 0);
                EXPECT_EQ(f.BulletsUsed, 0);
                EXPECT_EQ(f.LastShotPoints, 5);
                h.ClickAtPoint(kStart[0], kStart[1]);
            }
            return;
        }
        if (f.CountingDown) return;
        if (leftResults) {
            // Reads the panel on the first playing frame, before any shot of this round could
            // replace the 5.
            if (lastShotShown.empty()) {
                lastShotShown = TextAt(h, 670, 290);
                h.ClickAtPoint(kMenuButton[0], kMenuButton[1]);
            }
            return;
        }
        // A shot sets one of these flags until the next is allowed, so waiting for both to clear
        // gives one click per bullet.
        if (!f.Reloading && !f.PhaseOver) {
            ++shots;
            const float off = shots == 10 ? 1.0f : 0.0f;  // the last one 5 px off: 5 points
            // The offset (3, 4) has length 5, so the last shot scores 10 - 5 = 5, unlike the nine
            // before it.
            h.ClickAtPoint(f.ScopeTargetX + 9 + 3 * off, f.ScopeTargetY + 9 + 4 * off);
        }
    };
    g.host.StartLimit(120'000);
    g.f.game2();
    EXPECT_EQ(shots, 10);
    EXPECT_TRUE(checkedSetup);
    EXPECT_EQ(lastShotShown, "5");
}

TEST(ScopeWholeGame, StartUpMenuLevelTenShotsResultsMenuQuit) {
    Game g;
    int menuVisits = 0, shots = 0, results = 0;
    bool wasInMenu = false, levelSet = false, started = false;
    std::vector<std::string> resultLines;
    int16_t timeLeftAtResults = -1;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        auto& f = g.f;
        if (f.InMenu) {
            // One click per visit: the first enters scope mode, the second quits the program.
            if (!wasInMenu) {
                ++menuVisits;
                if (menuVisits == 1) h.ClickAtPoint(575, 295);
                if (menuVisits == 2) h.ClickAtPoint(340, 570);
            }
            wasInMenu = true;
            return;
        }
        wasInMenu = false;
        if (f.GameMode != 2) return;
        if (f.InResults) {
            // Counts presented frames, not visits. The final check for 1 therefore also demands
            // that the menu click is taken before another results frame is shown.
            if (++results == 1) {
                timeLeftAtResults = f.TimeLeft;
                for (const auto& t : h.texts)
                    if (t.color == sg::kBlue) resultLines.push_back(t.text);
                h.ClickAtPoint(kMenuButton[0], kMenuButton[1]);
            }
            return;
        }
        if (!f.Running) {
            // The two setup clicks go out on separate frames, so the level is raised before the
            // round starts.
            if (!levelSet) {
                levelSet = true;
                h.ClickAtPoint(kScopeLevelUp[0], kScopeLevelUp[1]);
            } else if (!started) {
                started = true;
                h.ClickAtPoint(kStart[0], kStart[1]);
            }
            return;
        }
        if (!f.CountingDown && !f.Reloading && !f.PhaseOver) {
            ++shots;
            h.ClickAtPoint(f.ScopeTargetX + 9, f.ScopeTargetY + 9);
        }
    };
    EXPECT_EQ(g.Run(120'000), 0);
    EXPECT_EQ(menuVisits, 2);
    EXPECT_EQ(shots, 10);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(g.f.Level, 5);
    EXPECT_EQ(g.f.RoundLength, 12);
    EXPECT_EQ(PlaysOf(g.host, "reload.wav").size(), 10u);
    // Time must be left over, which shows that the tenth bullet ended the round and not the clock.
    ASSERT_GT(timeLeftAtResults, 0);
    // Points times level plus the seconds left: with 4 left, 100 * 5 + 4 = 504, and the time
    // played reads 12 - 4 = 8.
    const int final = 100 * 5 + timeLeftAtResults;
    const std::vector<std::string> want = {"Points : 100", "Temps de jeu : " + std::to_string(12 - timeLeftAtResults),
                                           "Score final : " + std::to_string(final),
                                           "Meilleur score : " + std::to_string(final),
                                           "No coment... un superbe carton..."};
    EXPECT_EQ(resultLines, want);
    const auto best = ReadBytes(g.folder / "Save.dat");
    // The file is 65 little-endian 16-bit values. The size is asserted first because the last one,
    // at bytes 128 and 129, is indexed below; a score of 504 is stored there as F8 01.
    ASSERT_EQ(best.size(), 130u);
    EXPECT_EQ(best[0] | (best[1] << 8), 0);
    EXPECT_EQ(best[128] | (best[129] << 8), final);
}
