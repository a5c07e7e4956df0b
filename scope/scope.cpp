/*
 * Plays scope mode: ten bullets a round at one small target, aimed through a sight that follows
 * the mouse. game2 alternates aiming and reloading, and both phases paint through Draw2, which
 * also pumps events and works out the time left. When time runs out, Draw2 tells game2 through
 * PhaseOver and BulletsUsed.
 */
#include <cmath>

#include "shell/form1.h"

namespace sg {

void Form1::game2() {
    long long lastFrame = 0;
    for (;;) {
        RoundStarts(lastFrame);
        Seconds = 0;
        TimeLeft = 0;
        Points = 0;
        BulletsUsed = 0;

        Backbuffer->BltColorFill(MakeRect(0, 0, 0, 0), 0);
        Backbuffer->BltFast(0, 0, *BackGround2, MakeRect(0, 0, 0, 0), kBltWaitSrcColorKey);
        Primary->Flip(nullptr, 1);

        do {
            PhaseOver = false;
            // Aim: paced frames until a shot, the time out or the Menu button.
            do {
                if (TickCount() - lastFrame > 50) {
                    lastFrame = TickCount();
                    Draw2();
                    Primary->Flip(nullptr, 1);
                    PumpEvents();
                } else {
                    WaitForFrame(lastFrame);
                }
            } while (!PhaseOver);

            // Reload: unpaced frames for just over 500 ms.
            lastFrame = TickCount();
            Reloading = true;
            long long d = 0;
            do {
                // Measured before the frame is drawn, so the loop ends with the first frame begun
                // more than 500 ms after the reload started.
                d = TickCount() - lastFrame;
                Draw2();
                Primary->Flip(nullptr, 1);
            } while (!(d > 500));
            Reloading = false;
            PlaySoundAnyBuffer("reload.wav", 100, 50, 0);
            SetTarget2();
            BulletsUsed = add16(BulletsUsed, 1);
            // At time out Draw2 has already set 10 and the line above made it 11; this restores
            // 10, which ends the round.
            if (Seconds == RoundLength) BulletsUsed = 10;
        } while (BulletsUsed < 10);

        Timer1.SetEnabled(false);
        // Draw2 paints the target only for an x above 0, so -1 hides it.
        ScopeTargetX = -1;
        Running = false;
        if (QuitToMenu) return;
        fin();
        if (QuitToMenu) return;
    }
}

// For draws from 0 to just under 1, x runs from 224 to 306 and y from 133 to 172; 0.5 gives 265
// and 153.
void Form1::SetTarget2() {
    ReseedFromClock();
    ScopeTargetX = Check16(static_cast<long>(std::floor(NextRandom() * 83)) + 224);
    ReseedFromClock();
    ScopeTargetY = Check16(static_cast<long>(std::floor(NextRandom() * 40)) + 133);
}

// Ten points at 9 pixels in from the target's corner, one less per whole pixel of distance, never
// below 0. With the target at (265, 153) and the mouse at (277, 166), dx is 3, dy is 4, the
// distance 5 and the score 5.
int16_t Form1::calcul() {
    const float dx = MouseX - static_cast<float>(add16(ScopeTargetX, 9));
    const float dy = MouseY - static_cast<float>(add16(ScopeTargetY, 9));
    const double distance = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    long s = 10 - static_cast<long>(std::floor(distance));
    if (s < 0) s = 0;
    return Check16(s);
}

void Form1::Draw2() {
    Backbuffer->BltColorFill(MakeRect(0, 0, 0, 0), 0);
    Backbuffer->BltFast(0, 0, *BackGround2, MakeRect(0, 0, 0, 0), kBltWait);
    const bool scopeView = MouseX < 548 && MouseY < 520;
    if (scopeView) {
        Backbuffer->BltFast(0, 0, *Back1, MakeRect(0, 0, 0, 0), kBltWait);
        Backbuffer->BltFast(490, 523, *Bullets, MakeRect(0, 0, mul16(sub16(10, BulletsUsed), 30), 74),
                            kBltWaitSrcColorKey);
        if (Running && ScopeTargetX > 0)
            Backbuffer->BltFast(ScopeTargetX, ScopeTargetY, *target3, MakeRect(0, 0, 0, 0), kBltWaitSrcColorKey);
        PumpEvents();
        PumpEvents();
        if (MouseX < 101) MouseX = 101;
        if (MouseY < 101) MouseY = 101;
        if (447 < MouseX && MouseX < 549) MouseX = 447;
        if (419 < MouseY && MouseY < 521) MouseY = 419;
        const float X = MouseX, Y = MouseY;
        // The view was chosen before the events were pumped. If the mouse has since moved to x 549
        // or y 521 or beyond, the clamps let it be and no sight is drawn this frame.
        if (101 <= X && X <= 447 && 101 <= Y && Y <= 419) {
            Backbuffer->BltFast(RoundHalfEven(X - 100), RoundHalfEven(Y - 100), *Mire2, MakeRect(0, 0, 0, 0),
                                kBltWaitSrcColorKey);
            Backbuffer->SetFillStyle(0);
            Backbuffer->SetFillColor(kBlack);
            Backbuffer->SetForeColor(kBlack);
            // Four boxes black out all but the 200-pixel square around the sight: at (300, 200), x
            // 200 to 400 and y 100 to 300 stay visible.
            Backbuffer->DrawBox(RoundHalfEven(X + 100), 0, 549, 521);
            Backbuffer->DrawBox(0, 0, RoundHalfEven(X - 100), 521);
            Backbuffer->DrawBox(RoundHalfEven(X - 100), 0, RoundHalfEven(X + 100), RoundHalfEven(Y - 100));
            Backbuffer->DrawBox(RoundHalfEven(X - 100), RoundHalfEven(Y + 100), RoundHalfEven(X + 100), 521);
        }
    } else {
        Backbuffer->BltFast(0, 0, *Back2, MakeRect(0, 0, 0, 0), kBltWait);
        PumpEvents();
        PumpEvents();
        Backbuffer->BltFast(RoundHalfEven(MouseX - 25), RoundHalfEven(MouseY - 25), *Mire, MakeRect(0, 0, 0, 0),
                            kBltWaitSrcColorKey);
    }
    if (Running && !CountingDown) {
        TimeLeft = sub16(RoundLength, Seconds);
        TextStyle(kGreen, 20);
        Backbuffer->DrawText(670, 290, Str(LastShotPoints), false);
    }
    // game2 starts a round with TimeLeft at 0, so without the CountingDown test the round would
    // end during the countdown.
    if (TimeLeft < 1 && Running && !CountingDown) {
        TimeLeft = 0;
        PhaseOver = true;
        BulletsUsed = 10;
    }
    TextStyle(kGreen, 25);
    Backbuffer->DrawText(380, 545, Str(Level), false);
    Backbuffer->DrawText(660, 12, Str(TimeLeft), false);
    Backbuffer->DrawText(660, 77, Str(Points), false);
}

}  // namespace sg
