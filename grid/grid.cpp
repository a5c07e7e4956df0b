/*
 * Runs the 4 by 4 target grid: rounds follow one another until QuitToMenu, and each loops over
 * frames until PhaseOver. A frame paints the background, lets Target expire and place targets,
 * then DrawAll draws them, pumps input and updates the clock before the flip. Click and timer
 * handlers run inside those pumps, so the grid, score and round flags can change partway through
 * DrawAll.
 */
#include <cmath>

#include "shell/form1.h"

namespace sg {

void Form1::Game() {
    long long lastFrame = 0;
    do {
        RoundStarts(lastFrame);
        for (int c = 1; c <= 4; ++c)
            for (int r = 1; r <= 4; ++r) Grid[c][r].Shown = false;
        Seconds = 0;
        PhaseOver = false;
        Shots = 0;
        Hits = 0;
        Points = 0;

        // The opening frame: no spawning, no events.
        Backbuffer->BltFast(0, 0, *BackGround, MakeRect(0, 0, 0, 0), kBltWait);
        DrawAll();
        Primary->Flip(nullptr, 1);

        do {
            if (TickCount() - lastFrame > 50) {
                lastFrame = TickCount();
                Backbuffer->BltFast(0, 0, *BackGround, MakeRect(0, 0, 0, 0), kBltWait);
                // DownCount draws its own frames without calling Target, so no target appears
                // before the countdown ends.
                if (Running) Target();
                DrawAll();
                Primary->Flip(nullptr, 1);
                PumpEvents();
            } else {
                WaitForFrame(lastFrame);
            }
        } while (!PhaseOver);

        Running = false;
        // In a 30-second round, running out leaves Seconds at 30, while the Menu button's 5 skips
        // fin.
        if (Seconds == RoundLength) fin();
    } while (!QuitToMenu);
}

void Form1::Target() {
    for (int i = 1; i <= 5; ++i) {
        TargetSlot& slot = TargetSlots[i];
        if (slot.SpawnTick != 0) {
            const long long age = TickCount() - slot.SpawnTick;
            // 4000 ms divided by the level: 4000 at level 1, 1333 at level 3, 800 at level 5. A
            // target that was hit keeps its slot until then, so a hit does not hasten the next
            // one.
            const double limit = std::floor(5.0 / Level * 800.0);
            if (static_cast<double>(age) > limit) {
                Grid[slot.Col][slot.Row].Shown = false;
                slot.SpawnTick = 0;
            }
            continue;
        }
        slot.SpawnTick = TickCount();
        ReseedFromClock();
        slot.Kind = std::floor(NextRandom() * 2) == 0;
        // The search ends because the other four slots can fill at most four of the sixteen cells.
        do {
            ReseedFromClock();
            slot.Col = Check16(static_cast<long>(std::floor(NextRandom() * 4)) + 1);
            slot.Row = Check16(static_cast<long>(std::floor(NextRandom() * 4)) + 1);
        } while (Grid[slot.Col][slot.Row].Shown);
        Grid[slot.Col][slot.Row].Shown = true;
        Grid[slot.Col][slot.Row].Kind = slot.Kind;
    }
}

void Form1::DrawAll() {
    for (int c = 1; c <= 4; ++c)
        for (int r = 1; r <= 4; ++r)
            if (Grid[c][r].Shown)
                Backbuffer->BltFast(101 * c - 31, 101 * r - 52, Grid[c][r].Kind ? *Target1 : *target2,
                                    MakeRect(0, 0, 0, 0), kBltWaitSrcColorKey);
    // The targets are already painted, so one hit during these pumps disappears on the next frame.
    PumpEvents();
    PumpEvents();
    Backbuffer->BltFast(RoundHalfEven(MouseX - 25), RoundHalfEven(MouseY - 25), *Mire, MakeRect(0, 0, 0, 0),
                        kBltWaitSrcColorKey);
    // The countdown borrows Seconds, so TimeLeft holds still until it ends.
    if (Running && !CountingDown) TimeLeft = sub16(RoundLength, Seconds);
    if (TimeLeft == 0 && Running) PhaseOver = true;
    TextStyle(kGreen, 25);
    Backbuffer->DrawText(325, 545, Str(RoundLength), false);
    Backbuffer->DrawText(520, 545, Str(Level), false);
    Backbuffer->DrawText(660, 12, Str(TimeLeft), false);
    Backbuffer->DrawText(660, 77, Str(Points), false);

    // From here failures are ignored: with no shot the division fails and
    // the accuracy stays 0.
    int16_t accuracy = 0;
    IgnoringFailure([&] {
        if (Shots == 0) throw GameError("Division par zéro");
        accuracy = Check16(static_cast<long>(std::floor(static_cast<double>(Hits) / Shots * 100)));
    });
    IgnoringFailure([&] { Backbuffer->DrawText(660, 144, Str(accuracy), false); });
}

}  // namespace sg
