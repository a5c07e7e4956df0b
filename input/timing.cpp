#include <limits>

#include "shell/form1.h"

namespace sg {

void Form1::Form_MouseMove(int16_t, int16_t, float X, float Y) {
    MouseX = X;
    MouseY = Y;
}

void Form1::Timer1_Timer() {
    // The timer may be left running on the main menu for days; the count
    // holds at its top instead of overflowing. Every round resets it.
    if (Seconds < std::numeric_limits<int16_t>::max()) Seconds = add16(Seconds, 1);
}

void Form1::DownCount() {
    Seconds = 0;
    CountingDown = true;
    Timer1.SetEnabled(true);
    do {
        PumpEvents();
        Backbuffer->BltColorFill(MakeRect(0, 0, 0, 0), 0);
        if (GameMode == 1) {
            Backbuffer->BltFast(0, 0, *BackGround, MakeRect(0, 0, 0, 0), kBltWait);
            DrawAll();
        } else if (GameMode == 2) {
            Backbuffer->BltFast(0, 0, *BackGround2, MakeRect(0, 0, 0, 0), kBltWaitSrcColorKey);
            Draw2();
        }
        TextStyle(kGreen, 72);
        Backbuffer->DrawText(245, 190, Str(sub16(5, Seconds)), false);
        Primary->Flip(nullptr, 1);
        PumpEvents();
    } while (Seconds < 5);
    CountingDown = false;
    if (GameMode == 2) SetTarget2();
    if (!QuitToMenu) PhaseOver = false;
    Seconds = 0;
}

}  // namespace sg
