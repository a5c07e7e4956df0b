// The main menu, the mode dispatch and the ways out of the program.
#include <gtest/gtest.h>

#include "tests/fixtures.h"

using namespace sgtest;

namespace {
// The click points lie at the centres of the boxes the menu draws: the left tile covers x 100 to
// 349 and y 170 to 419, so its middle is (225, 295).
constexpr float kGridTile[] = {225, 295};
constexpr float kScopeTile[] = {575, 295};
constexpr float kQuit[] = {340, 570};
// This button belongs to the mode screens, not to the menu; the tests below click it to get back
// to the menu.
constexpr float kMenuButton[] = {200, 560};
}  // namespace

TEST(Menu, DrawsTilesQuitBoxAndCrosshairThatFollowsThePointer) {
    Game g;
    std::vector<uint8_t> first;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        if (h.frames == 1) {
            // The frame is copied here because later frames replace it; the pixel checks run after
            // the game has ended.
            first = h.frame;
            EXPECT_TRUE(h.HasText("Quitter"));
            const auto* t = h.FindText("Quitter");
            EXPECT_EQ(t->x, 300);
            EXPECT_EQ(t->y, 550);
            EXPECT_EQ(t->color, sg::kBlue);
            EXPECT_EQ(t->points, 20);
            h.Move(400, 300);
        } else if (h.frames == 2) {
            // The pointer was moved to (400, 300) during frame 1, so by frame 2 the crosshair is
            // centred there: 10 pixels above lies on its vertical line, 10 pixels to the left on
            // its horizontal one.
            EXPECT_EQ(h.Pixel(400, 290), colour::Mire);  // the crosshair's vertical line
            EXPECT_EQ(h.Pixel(390, 300), colour::Mire);
            h.ClickAtPoint(kQuit[0], kQuit[1]);
        }
    };
    EXPECT_EQ(g.Run(), 0);
    auto px = [&](int x, int y) { return first[static_cast<size_t>(y) * sg::kScreenW + x]; };
    EXPECT_EQ(px(100, 170), colour::Menu2File);  // left tile: the grid picture
    EXPECT_EQ(px(349, 419), colour::Menu2File);
    EXPECT_EQ(px(99, 170), sg::kBlackIndex);
    EXPECT_EQ(px(450, 170), colour::Menu1File);  // right tile: the scope picture
    EXPECT_EQ(px(699, 419), colour::Menu1File);
    EXPECT_EQ(px(270, 540), sg::kBlueIndex);  // the quit box's outline
    EXPECT_EQ(px(409, 599), sg::kBlueIndex);
    EXPECT_EQ(px(280, 545), sg::kBlackIndex);  // hollow inside
    // Before the pointer first moves the crosshair sits at (-25, -25): only
    // its lines through (0, 0) show.
    EXPECT_EQ(px(0, 10), colour::Mire);
    EXPECT_EQ(px(10, 0), colour::Mire);
    EXPECT_EQ(px(10, 10), sg::kBlackIndex);
}

// The click is posted during frame 1 and looked at in frame 3, which leaves a whole pass in
// between for the game to hear it.
TEST(Menu, ClickOutsideRegionsOnlyPlaysTheShot) {
    Game g;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        if (h.frames == 1) h.ClickAtPoint(50, 50);
        if (h.frames == 3) {
            EXPECT_EQ(g.f.GameMode, 0);
            EXPECT_TRUE(g.f.InMenu);
            // ASSERT leaves only this callback, but that is enough to keep the reads of plays[0]
            // below from running on an empty list.
            ASSERT_EQ(h.plays.size(), 1u);
            EXPECT_EQ(h.plays[0].file, "fire.wav");
            EXPECT_EQ(h.plays[0].volume, 0);
            EXPECT_EQ(h.plays[0].pan, 0);
            h.ClickAtPoint(kQuit[0], kQuit[1]);
        }
    };
    EXPECT_EQ(g.Run(), 0);
}

// Both tile clicks are posted during one frame, so one pass handles both; the grid tile would give
// mode 1, the scope tile after it gives 2.
TEST(Menu, LastClickOfAPassDecidesTheMode) {
    Game g;
    int modeSeen = -1;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        if (h.frames == 1) {
            h.ClickAtPoint(kGridTile[0], kGridTile[1]);
            h.ClickAtPoint(kScopeTile[0], kScopeTile[1]);
        } else if (!g.f.InMenu && modeSeen < 0) {
            // The starting value -1 makes this branch run once, at the first frame shown outside
            // the menu; the next branch then waits for the menu to come back.
            modeSeen = g.f.GameMode;
            EXPECT_EQ(g.f.RoundLength, 15);
            EXPECT_EQ(g.f.Level, 4);
            EXPECT_FALSE(g.f.QuitToMenu);
            h.ClickAtPoint(kMenuButton[0], kMenuButton[1]);
        } else if (g.f.InMenu && modeSeen >= 0) {
            EXPECT_EQ(g.f.GameMode, 0);
            EXPECT_TRUE(g.f.QuitToMenu);  // stays set on the menu
            h.ClickAtPoint(kQuit[0], kQuit[1]);
        }
    };
    EXPECT_EQ(g.Run(), 0);
    EXPECT_EQ(modeSeen, 2);
}

TEST(Menu, QuitEndsAfterThePassIsFlippedAndShowsTheCursor) {
    Game g;
    uint64_t clickedAt = 0;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        // Handled by the pump after this flip: that pass is over, and no
        // frame follows it.
        if (h.frames == 2) {
            h.ClickAtPoint(kQuit[0], kQuit[1]);
            clickedAt = h.frames;
        }
    };
    EXPECT_EQ(g.Run(), 0);
    // The click was posted in frame 2, so the count must still be 2 once the game has ended.
    EXPECT_EQ(g.host.frames, clickedAt);
    EXPECT_TRUE(g.host.cursorShown);
    EXPECT_FALSE(g.f.Primary);
    EXPECT_FALSE(g.f.Mire);
    EXPECT_TRUE(g.f.Menu1);  // the rest goes with the process
}

TEST(Menu, ClosingTheWindowEndsTheGameFromAnyScreen) {
    for (bool inGrid : {false, true}) {
        Game g;
        g.host.onPresent = [&](sg::HeadlessHost& h) {
            if (h.frames == 1 && inGrid) h.ClickAtPoint(kGridTile[0], kGridTile[1]);
            if (h.frames == 5) h.CloseAt(h.now);
        };
        EXPECT_EQ(g.Run(), 0);
        // Going back to the menu would set the mode to 0, so a mode still at 1 shows that the grid
        // screen was closed directly.
        EXPECT_EQ(g.f.GameMode, inGrid ? 1 : 0);
    }
}
