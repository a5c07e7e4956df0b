// Grid mode: the round loop, the spawner, hits and misses, and the HUD.
#include <gtest/gtest.h>


#include "tests/fixtures.h"

using namespace sgtest;

namespace {

// Both points lie on the bottom row of buttons. The results screen has its Continue button where
// Start is, so the whole-game test clicks kStart[0] for either.
constexpr float kStart[] = {80, 560};
constexpr float kMenuButton[] = {200, 560};

// Counts cells in the grid, not taken slots. The two differ after a hit, which hides the cell at
// once while its slot stays taken until it ages out. Columns and rows count from 1.
int ShownCells(const sg::Form1& f) {
    int n = 0;
    for (int c = 1; c <= 4; ++c)
        for (int r = 1; r <= 4; ++r) n += f.Grid[c][r].Shown ? 1 : 0;
    return n;
}

// Fills every slot with a fresh target so the spawner has nothing to do.
void FillSlots(Game& g) {
    // Slots 1 to 4 go to columns 1 to 4 of row 1, and slot 5 to column 1 of row 2, so no two share
    // a cell. Odd slots are good targets: three good and two bad, which the scores expected
    // further down depend on.
    for (int i = 1; i <= 5; ++i) {
        auto& s = g.f.TargetSlots[i];
        s = {static_cast<int16_t>(i <= 4 ? i : 1), static_cast<int16_t>(i <= 4 ? 1 : 2), i % 2 == 1, g.f.TickCount()};
        // The slot and its grid cell must agree on the kind, and the cell must be marked shown, or
        // the tests would start from a state in which ShownCells does not give 5.
        g.f.Grid[s.Col][s.Row] = {s.Kind, true};
    }
}

}  // namespace

// Plays a round of the default 15 seconds through the real frame loop. The hook runs at each
// present, clicks Start on the third frame and samples the state as the game moves on.
TEST(GridRound, FirstRoundPutsFiveTargetsUpInItsFirstPassThenEndsOnTheResults) {
    Game g;
    g.Enter(1);
    int firstPlayFrameTargets = -1;
    bool sawResults = false;
    int16_t secondsAtResults = -1;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        auto& f = g.f;
        if (!f.Running && !f.InResults && !sawResults && h.frames == 3) h.ClickAtPoint(kStart[0], kStart[1]);
        // Taken only once, on the first frame after the countdown. A count of 5 there means that
        // one spawner pass filled every slot.
        if (f.Running && !f.CountingDown && firstPlayFrameTargets < 0) firstPlayFrameTargets = ShownCells(f);
        // The sawResults flag makes this a single visit, so Menu is clicked once and the seconds
        // are those of the first results frame.
        if (f.InResults && !sawResults) {
            sawResults = true;
            secondsAtResults = f.Seconds;
            EXPECT_EQ(f.TimeLeft, 0);
            EXPECT_FALSE(f.Timer1.Enabled());
            h.ClickAtPoint(kMenuButton[0], kMenuButton[1]);
        }
    };
    g.host.StartLimit(120'000);
    g.f.Game();
    EXPECT_EQ(firstPlayFrameTargets, 5);
    EXPECT_TRUE(sawResults);
    EXPECT_EQ(secondsAtResults, 15);
    EXPECT_FALSE(g.f.Running);
}

// TimeLeft is still 0 when Start is clicked, so PhaseOver turns true during the countdown. The
// test holds that this leftover must be cleared before play, or the round would end before its
// first frame.
TEST(GridRound, CountdownAfterTimeLeftZeroStillStartsTheRound) {
    Game g;
    g.Enter(1);
    ASSERT_EQ(g.f.TimeLeft, 0);
    bool phaseOverDuringCountdown = false;
    std::vector<std::string> digits;
    int playFrames = 0;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        auto& f = g.f;
        if (h.frames == 2) h.ClickAtPoint(kStart[0], kStart[1]);
        if (f.CountingDown) {
            phaseOverDuringCountdown = phaseOverDuringCountdown || f.PhaseOver;
            // A digit stays up for many frames, so a text is added only when it differs from the
            // last one. Position, size and colour pick the countdown's digit out of the other
            // texts.
            for (const auto& t : h.texts)
                if (t.x == 245 && t.y == 190 && t.points == 72 && t.color == sg::kGreen &&
                    (digits.empty() || digits.back() != t.text))
                    digits.push_back(t.text);
        }
        // The counter goes up only on play frames, as the checks before it cut the condition
        // short. Ending on exactly 20 shows that no further play frame was presented after the
        // Menu click.
        if (f.Running && !f.CountingDown && ++playFrames == 20) {
            EXPECT_FALSE(f.PhaseOver);
            EXPECT_GT(f.TimeLeft, 0);
            h.ClickAtPoint(kMenuButton[0], kMenuButton[1]);
        }
    };
    g.host.StartLimit(60'000);
    g.f.Game();
    EXPECT_TRUE(phaseOverDuringCountdown);
    EXPECT_EQ(digits, (std::vector<std::string>{"5", "4", "3", "2", "1"}));
    EXPECT_EQ(playFrames, 20);
    EXPECT_TRUE(g.f.QuitToMenu);
}

TEST(GridRound, MenuButtonInPlayLeavesWithoutResults) {
    Game g;
    g.Enter(1);
    bool sawResults = false;
    int playFrames = 0;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        if (h.frames == 2) h.ClickAtPoint(kStart[0], kStart[1]);
        // Looked at on every frame, so even a results screen shown for one frame on the way out
        // would be caught.
        sawResults = sawResults || g.f.InResults;
        if (g.f.Running && !g.f.CountingDown && ++playFrames == 30) h.ClickAtPoint(kMenuButton[0], kMenuButton[1]);
    };
    g.host.StartLimit(60'000);
    g.f.Game();
    EXPECT_FALSE(sawResults);
    EXPECT_TRUE(g.f.Timer1.Enabled());  // left running, as the game always did
}

TEST(Spawner, AgeLimitIsStrictAndAnExpiredSlotRefillsOnTheNextPass) {
    Game g;
    g.Enter(1);
    g.f.Level = 3;  // floor(5 / 3 * 800) = 1333 ms
    FillSlots(g);
    // A reference, so the checks below see the column, row and kind that the spawner picks on the
    // refill, which may be another cell than before.
    auto& slot = g.f.TargetSlots[1];
    // Only slot 1 is made old; the other four stay fresh. At an age of exactly 1333 ms it must
    // survive, and at 1334 ms it must go.
    slot.SpawnTick = g.f.TickCount() - 1333;
    g.f.Target();
    EXPECT_TRUE(g.f.Grid[slot.Col][slot.Row].Shown);
    g.host.now += 1;
    g.f.Target();
    // A SpawnTick of 0 marks an empty slot.
    EXPECT_EQ(slot.SpawnTick, 0);
    EXPECT_EQ(ShownCells(g.f), 4);  // not refilled in the pass that emptied it
    g.f.Target();
    EXPECT_EQ(slot.SpawnTick, g.f.TickCount());
    EXPECT_EQ(ShownCells(g.f), 5);
    EXPECT_TRUE(g.f.Grid[slot.Col][slot.Row].Shown);
    EXPECT_EQ(g.f.Grid[slot.Col][slot.Row].Kind, slot.Kind);
}

TEST(Spawner, HitTargetsBringNoNewOnesUntilTheirSlotsAgeOut) {
    Game g;
    g.Enter(1);
    FillSlots(g);
    g.f.Running = true;
    for (int i = 1; i <= 5; ++i) {
        const auto& s = g.f.TargetSlots[i];
        // Aims at the middle of the slot's cell: column 1, row 1 has its corner at (70, 49), so
        // the click lands at (120, 99).
        g.f.MouseX = static_cast<float>(101 * s.Col - 31 + 50);
        g.f.MouseY = static_cast<float>(101 * s.Row - 52 + 50);
        g.f.Form_Click();
    }
    EXPECT_EQ(ShownCells(g.f), 0);
    EXPECT_EQ(g.f.Hits, 3);
    // Slots 1, 3 and 5 are good and slots 2 and 4 are bad: 60 points less 20 gives 40.
    EXPECT_EQ(g.f.Points, 3 * 20 - 2 * 10);
    g.host.now += 1000;  // level 4: 1000 ms, not yet past
    g.f.Target();
    EXPECT_EQ(ShownCells(g.f), 0);
    g.host.now += 1;
    // At 1001 ms the first pass empties the five slots and the second fills them again, hence two
    // calls.
    g.f.Target();
    g.f.Target();
    EXPECT_EQ(ShownCells(g.f), 5);
}

TEST(GridClicks, HitTestEdgesAndScores) {
    struct Case {
        float x, y;
        // Cell (2, 2) is drawn from (171, 150), yet a click at (170, 149) already counts for it.
        // The last column and row end at 472 and 451, 99 pixels past the corner of cell (4, 4).
        int col, row;  // 0: outside the grid
    } cases[] = {{170, 149, 2, 2}, {169, 148, 1, 1}, {472, 451, 4, 4}, {69, 100, 0, 0}, {473, 100, 0, 0}};
    for (const Case& c : cases) {
        for (bool good : {true, false}) {
            Game g;
            g.Enter(1);
            g.f.Running = true;
            if (c.col) g.f.Grid[c.col][c.row] = {good, true};
            g.f.MouseX = c.x;
            g.f.MouseY = c.y;
            g.f.Form_Click();
            EXPECT_EQ(g.host.plays.size(), 1u) << "the shot is heard wherever it lands";
            EXPECT_EQ(g.f.Shots, c.col ? 1 : 0) << c.x << "," << c.y;
            EXPECT_EQ(g.f.Hits, c.col && good ? 1 : 0);
            EXPECT_EQ(g.f.Points, c.col ? (good ? 20 : -10) : 0);
            if (c.col) {
                EXPECT_FALSE(g.f.Grid[c.col][c.row].Shown);
                // The first click hid the target, so this one raises Shots to 2 and leaves the
                // points as they were.
                g.f.Form_Click();  // the same cell again: only a shot
                EXPECT_EQ(g.f.Shots, 2);
                EXPECT_EQ(g.f.Points, good ? 20 : -10);
            }
        }
    }
}

TEST(GridClicks, SetupButtonsStepAndWrap) {
    struct Case {
        float x;
        int16_t roundLength, level, wantRoundLength, wantLevel;
    } cases[] = {
        {272, 15, 3, 45, 3},  // round length down wraps
        {272, 45, 3, 30, 3},  {417, 45, 3, 15, 3},  // up wraps
        {417, 15, 3, 30, 3},  {453, 15, 1, 15, 1},  // level held at 1
        {453, 15, 4, 15, 3},  {600, 15, 5, 15, 5},  // level held at 5
        {600, 30, 2, 30, 3},
    };
    for (const Case& c : cases) {
        Game g;
        g.Enter(1);
        g.f.RoundLength = c.roundLength;
        g.f.Level = c.level;
        g.f.MouseX = c.x;
        g.f.MouseY = 560;
        g.f.Form_Click();
        EXPECT_EQ(g.f.RoundLength, c.wantRoundLength) << c.x;
        EXPECT_EQ(g.f.Level, c.wantLevel) << c.x;
        EXPECT_EQ(g.host.plays.size(), 1u);
    }
    // On the results screen they do nothing but the sound.
    Game g;
    g.Enter(1);
    g.f.InResults = true;
    g.f.PhaseOver = true;
    g.f.MouseX = 417;
    g.f.MouseY = 560;
    g.f.Form_Click();
    // In setup the same click would have stepped 15 to 30, as in the table above.
    EXPECT_EQ(g.f.RoundLength, 15);
    EXPECT_EQ(g.host.plays.size(), 1u);
}

TEST(GridHud, NumbersAndAccuracy) {
    struct Case {
        int16_t hits, shots, points;
        const char* accuracy;
        const char* pointsText;
    } cases[] = {{0, 0, 0, "0", "0"}, {1, 3, 20, "33", "20"}, {2, 3, 40, "66", "40"}, {4, 4, 80, "100", "80"},
                 {0, 1, -10, "0", "-10"}};
    for (const Case& c : cases) {
        Game g;
        g.Enter(1);
        g.f.Hits = c.hits;
        g.f.Shots = c.shots;
        g.f.Points = c.points;
        g.f.TimeLeft = 7;
        g.f.DrawAll();
        g.f.Primary->Flip(nullptr, 1);
        auto at = [&](int x, int y) -> std::string {
            for (const auto& t : g.host.texts)
                if (t.x == x && t.y == y && t.color == sg::kGreen && t.points == 25) return t.text;
            return "<none>";
        };
        EXPECT_EQ(at(660, 144), c.accuracy);
        EXPECT_EQ(at(660, 77), c.pointsText);
        EXPECT_EQ(at(660, 12), "7");  // not running: left alone
        EXPECT_EQ(at(325, 545), "15");
        EXPECT_EQ(at(520, 545), "4");
        EXPECT_FALSE(g.f.PhaseOver);
    }
}

TEST(GridHud, ShownTargetsAreDrawnOnTheirCellsByKind) {
    Game g;
    g.Enter(1);
    g.f.Grid[1][1] = {true, true};
    g.f.Grid[4][4] = {false, true};
    g.f.Grid[2][3] = {true, false};  // not shown: not drawn
    g.f.MouseX = 700;
    g.f.MouseY = 500;
    // The background goes in before DrawAll, because the keyed corner and the hidden cell are both
    // expected to show it.
    g.f.Backbuffer->BltFast(0, 0, *g.f.BackGround, sg::MakeRect(0, 0, 0, 0), sg::kBltWait);
    g.f.DrawAll();
    g.f.Primary->Flip(nullptr, 1);
    EXPECT_EQ(g.host.Pixel(70 + 50, 49 + 50), colour::Target1);
    EXPECT_EQ(g.host.Pixel(70, 49), colour::Back);  // keyed corner
    EXPECT_EQ(g.host.Pixel(373 + 50, 352 + 50), colour::Target2);
    EXPECT_EQ(g.host.Pixel(171 + 50, 251 + 50), colour::Back);
}

TEST(GridRound, TimeRunsOutOnlyThroughZero) {
    Game g;
    g.Enter(1);
    g.f.Running = true;
    g.f.RoundLength = 15;
    // 15 seconds gone of a round of 15 leave 0, which ends the phase.
    g.f.Seconds = 15;
    g.f.DrawAll();
    EXPECT_EQ(g.f.TimeLeft, 0);
    EXPECT_TRUE(g.f.PhaseOver);
    // During a countdown the clock is not read, but a zero left over still ends the frame loop.
    Game h;
    h.Enter(1);
    h.f.Running = true;
    h.f.CountingDown = true;
    // Were the clock read here, TimeLeft would become 15 - 3 = 12 and PhaseOver would stay false.
    h.f.Seconds = 3;
    h.f.DrawAll();
    EXPECT_EQ(h.f.TimeLeft, 0);
    EXPECT_TRUE(h.f.PhaseOver);
}

TEST(WholeGame, StartUpMenuRoundResultsAnotherRoundMenuQuit) {
    Game g;
    int roundsStarted = 0, resultsSeen = 0;
    bool wasInResults = false;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        auto& f = g.f;
        // True only on the first frame of each results screen, so each screen is counted and
        // clicked once.
        const bool enteringResults = f.InResults && !wasInResults;
        wasInResults = f.InResults;
        if (f.InMenu) {
            // Before any round this is the grid mode's tile; once rounds have been played it is
            // the button that quits.
            h.ClickAtPoint(roundsStarted == 0 ? 225 : 340, roundsStarted == 0 ? 295 : 570);
            return;
        }
        if (f.GameMode != 1) return;
        if (enteringResults) {
            ++resultsSeen;
            // Continue after the first round; the Menu button after the second.
            h.ClickAtPoint(resultsSeen == 1 ? kStart[0] : kMenuButton[0], 560);
            return;
        }
        // Reached before the first round and again after Continue, which leads back to the setup
        // screen. Each click counts as a round, so a click that failed to start one would push
        // roundsStarted above 2.
        if (!f.Running && !f.InResults && h.frames % 5 == 0) {
            ++roundsStarted;
            h.ClickAtPoint(kStart[0], kStart[1]);
            return;
        }
        // Shoot at whatever is up.
        if (f.Running && !f.CountingDown && h.frames % 3 == 0)
            for (int c = 1; c <= 4; ++c)
                for (int r = 1; r <= 4; ++r)
                    if (f.Grid[c][r].Shown && f.Grid[c][r].Kind) {
                        // Only good targets are shot, at most one a frame, so that the rounds end
                        // with points to save.
                        h.ClickAtPoint(101.0f * c - 31 + 50, 101.0f * r - 52 + 50);
                        return;
                    }
    };
    EXPECT_EQ(g.Run(600'000), 0);
    EXPECT_EQ(resultsSeen, 2);
    EXPECT_EQ(roundsStarted, 2);
    const auto best = ReadBytes(g.folder / "Save.dat");
    ASSERT_EQ(best.size(), 2u);
    // Save.dat holds the best score as two bytes, low byte first: 44 and 1 would be 300. The
    // targets vary, so only a score above zero is asked for.
    EXPECT_GT(best[0] | (best[1] << 8), 0);
}
