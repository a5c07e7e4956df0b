/*
 * Turns a click into an action by testing the stored pointer position against the screen regions,
 * in an order that matters: main menu, results screen, Menu button, then the current mode. It
 * mostly sets shared flags and counters that the game loops poll, so a loop reacts once the
 * handler has returned. Starting a round is the exception, as DownCount runs the whole countdown
 * inside the click.
 */
#include <cmath>

#include "input/regions.h"
#include "shell/form1.h"

namespace sg {

namespace {
void ShotSound(Form1& f) { f.PlaySoundAnyBuffer("fire.wav", 100, 50, 0); }
}  // namespace

void Form1::Form_Click() {
    const float x = MouseX, y = MouseY;
    auto in = [&](const Region& r) { return r.Holds(x, y); };

    // 1. The main menu.
    if (InMenu) {
        ShotSound(*this);
        if (in(GridModeTile))
            GameMode = 1;
        else if (in(ScopeModeTile))
            GameMode = 2;
        else if (in(QuitBox))
            GameMode = 3;
        else if (in(CarnetButton))
            GameMode = kCarnetMode;
        return;
    }

    // 2. Leaving a results screen; the click goes on to the steps below.
    if (InResults && in(StartButton)) ResultsDone = true;

    // 3. The Menu button, on every other screen: unwinds every loop.
    if (in(MenuButton)) {
        ShotSound(*this);
        BulletsUsed = 10;
        PhaseOver = true;
        Seconds = 5;
        // PhaseOver ends the current frame loop and QuitToMenu the loop over rounds. During a
        // countdown, Seconds at 5 ends DownCount, which then leaves PhaseOver set because
        // QuitToMenu is true.
        QuitToMenu = true;
        ResultsDone = true;
        return;
    }

    // 4. Grid mode.
    if (GameMode == 1) {
        ShotSound(*this);
        if (!Running && !InResults) {
            if (in(StartButton)) {
                // Set before DownCount, whose pumps can call this handler again: a second click on
                // Start then finds the round running and cannot begin a nested countdown.
                Running = true;
                DownCount();
            } else if (in(RoundLengthDownButton)) {
                RoundLength = sub16(RoundLength, 15);
                // Lengths wrap around, 15 down to 45 and 45 up to 15, while levels stop at 1 and
                // 5.
                if (RoundLength < 15) RoundLength = 45;
            } else if (in(RoundLengthUpButton)) {
                RoundLength = add16(RoundLength, 15);
                if (RoundLength > 45) RoundLength = 15;
            } else if (in(LevelDownButton)) {
                Level = sub16(Level, 1);
                if (Level < 1) Level = 1;
            } else if (in(LevelUpButton)) {
                Level = add16(Level, 1);
                if (Level > 5) Level = 5;
            }
            return;
        }
        if (PhaseOver || !in(ShootingGrid)) return;
        // Cells are 101 pixels wide: x = 170 gives 101 / 101 + 1, column 2. The open bounds of
        // ShootingGrid keep both indices within 1 to 4.
        const int16_t col = Check16(static_cast<long>(std::floor((x - 69) / 101.0)) + 1);
        const int16_t row = Check16(static_cast<long>(std::floor((y - 48) / 101.0)) + 1);
        // Counted before the cell is looked at, so an empty cell or a penalty target lowers the
        // accuracy too.
        Shots = add16(Shots, 1);
        GridCell& cell = Grid[col][row];
        if (cell.Shown) {
            cell.Shown = false;
            if (cell.Kind) {
                Points = add16(Points, 20);
                Hits = add16(Hits, 1);
            } else {
                Points = sub16(Points, 10);
            }
        }
        return;
    }

    // 5. Scope mode.
    if (GameMode == 2) {
        if (Running) {
            if (!Reloading && !PhaseOver) {
                ShotSound(*this);
                // Allows one scored shot per phase; further clicks do nothing until PhaseOver is
                // cleared.
                PhaseOver = true;
                const int16_t s = calcul();
                LastShotPoints = s;
                Points = add16(Points, s);
            }
            return;
        }
        ShotSound(*this);
        if (in(ScopeLevelDownButton)) {
            Level = sub16(Level, 1);
            if (Level < 1) Level = 1;
            // Higher levels are shorter: 36 at level 1, 12 at level 5.
            RoundLength = mul16(6, sub16(7, Level));
        } else if (in(ScopeLevelUpButton)) {
            Level = add16(Level, 1);
            if (Level > 5) Level = 5;
            RoundLength = mul16(6, sub16(7, Level));
        } else if (in(StartButton) && !InResults && !Reloading) {
            // Not during the reload that follows the Menu button on the setup
            // screen: the game is on its way back to the menu.
            Running = true;
            DownCount();
        }
    }
}

}  // namespace sg
