/*
 * Closes a round: works out the final score, saves the best one, logs the round, then redraws the
 * results until the player leaves them. The scoring, saving and drawing steps are guarded one by
 * one, so a step that fails leaves its variable as it was and the next still runs. Scores must be
 * settled before the loop, since its first pass hands them to KeepReplay. A watched replay goes
 * through the same sums and drawing, but writes neither the best score nor the log.
 */
#include <cmath>

#include "results/verdicts.h"
#include "shell/form1.h"

namespace sg {

// Accuracy decides first, and below 50 speed plays no part. For a 30 s round, 599 points are in
// band 0, 600 in band 1 and 1200 in band 2; multiplying the length avoids the rounding a division
// would bring.
std::string GridVerdict(long accuracy, long points, long roundLength) {
    if (accuracy < 20) return "T'es qu'une loque!!C'est du gaspillage de balles !!!";
    if (accuracy < 50) return "Reviens quand tu sera mieux entrainé... Petit...";
    // The rate is compared exactly: 20 or 40 times the round length belongs to the higher row.
    const int band = points >= 40 * roundLength ? 2 : (points >= 20 * roundLength ? 1 : 0);
    if (accuracy < 75) {
        const char* rows[] = {"Mouai c'est pas mal... Peut mieux faire...",
                              "Eh !! T'a l'air d'être pas mauvais dis moi...", "Wow t'es rapide... "};
        return rows[band];
    }
    const char* rows[] = {"Tu vises bien mais t'es lent...", "Je vois que nous avons à faire à un bon tireur...",
                          "Wow!! jamais vu quelqu'un aussi précis et aussi rapide"};
    return rows[band];
}

// Bounds are tested in rising order and belong to the row above: 169 gets the second verdict, 170
// the third. Negative scores get the first.
std::string ScopeVerdict(long f) {
    if (f < 50) return "t'es trop nul barre toi !!!";
    if (f < 170) return "Pffou... qu'est ce que je vais faire de toi...";
    if (f < 270) return "Entraine toi encore... petit...";
    if (f < 370) return "C'est pas mal... Encore un peu d'entrainement et c'est bon...";
    if (f < 470) return "Humm... Tu es un bon élément, où as-tu appris à tirer?";
    return "No coment... un superbe carton...";
}

void Form1::fin() {
    InResults = true;
    // A watched round shows the best score it showed, and saves nothing. What
    // it skips stays off the round's tape (OffTape), so it reads the same answers.
    int16_t best = watchedBest_;
    if (!WatchingReplay) {
        const OffTape off(Recorder);
        best = ReadBestScore(GameMode);
    }
    Timer1.SetEnabled(false);
    // Cleared before the loop: a true left over would close a played round's results after a
    // single frame.
    ResultsDone = false;

    // From here on a failing statement is skipped and the next one runs.
    int16_t accuracy = 0;
    int16_t final = 0;
    std::string verdict;
    if (GameMode == 1) {
        IgnoringFailure([&] {
            // Floating-point division by zero raises nothing, so it is raised by hand; accuracy
            // then stays 0.
            if (Shots == 0) throw GameError("Division par zéro");
            // Rounded down: 7 hits in 9 shots give 77, not 78.
            accuracy = Check16(static_cast<long>(std::floor(static_cast<double>(Hits) / Shots * 100)));
        });
        IgnoringFailure([&] {
            if (RoundLength == 0) throw GameError("Division par zéro");
            // Points a second times accuracy, over 10. With 450 points in 30 s at 77 %, 15 * 77 /
            // 10 = 115.5, which rounds to the even 116.
            final = Check16(RoundHalfEven(static_cast<double>(Points) / RoundLength * accuracy / 10));
        });
        // Raised before the save, so the screen shows the new best even if writing fails. A save
        // that succeeds returns what the file keeps, which may be greater still.
        if (final > best) best = final;
        if (!WatchingReplay) IgnoringFailure([&] { const OffTape off(Recorder); best = WriteBestScore(1, best); });
        verdict = GridVerdict(accuracy, Points, RoundLength);
    } else if (GameMode == 2) {
        // 40 points at level 3 with 12 s left make 40 * 3 + 12 = 132.
        IgnoringFailure([&] { final = add16(mul16(Points, Level), TimeLeft); });
        if (final > best) best = final;
        if (!WatchingReplay) IgnoringFailure([&] { const OffTape off(Recorder); best = WriteBestScore(2, best); });
        verdict = ScopeVerdict(final);
    }
    // Guarded apart from the best score, so a failed save there does not keep the round out of the
    // log.
    if (!WatchingReplay) IgnoringFailure([&] { const OffTape off(Recorder); LogRound(final); });

    bool opening = true;
    do {
        IgnoringFailure([&] { PumpEvents(); });
        // The screen opens with what its first frame shows settled: the round's replay ends here.
        if (opening) KeepReplay(final, best);
        opening = false;
        IgnoringFailure([&] { Backbuffer->BltColorFill(MakeRect(0, 0, 0, 0), 0); });
        if (GameMode == 1) {
            IgnoringFailure([&] { Backbuffer->BltFast(0, 0, *BackGround, MakeRect(0, 0, 0, 0), kBltWait); });
            IgnoringFailure([&] { DrawAll(); });
            IgnoringFailure([&] { TextStyle(kBlue, 20); });
            IgnoringFailure([&] { Backbuffer->DrawText(10, 25, "Points : " + Str(Points), false); });
            IgnoringFailure([&] { Backbuffer->DrawText(10, 50, "Temps de jeu : " + Str(RoundLength), false); });
            IgnoringFailure([&] { Backbuffer->DrawText(10, 75, "% de réussite : " + Str(accuracy), false); });
            IgnoringFailure([&] { Backbuffer->DrawText(10, 100, "Score final : " + Str(final), false); });
            IgnoringFailure([&] { Backbuffer->DrawText(10, 125, "Meilleur score : " + Str(best), false); });
        } else if (GameMode == 2) {
            IgnoringFailure([&] {
                Backbuffer->BltFast(0, 0, *BackGround2, MakeRect(0, 0, 0, 0), kBltWaitSrcColorKey);
            });
            IgnoringFailure([&] { Draw2(); });
            IgnoringFailure([&] { TextStyle(kBlue, 20); });
            IgnoringFailure([&] { Backbuffer->DrawText(10, 25, "Points : " + Str(Points), false); });
            IgnoringFailure([&] {
                // Shows the time used: a length of 60 with 12 left reads 48.
                Backbuffer->DrawText(10, 50, "Temps de jeu : " + Str(sub16(RoundLength, TimeLeft)), false);
            });
            IgnoringFailure([&] { Backbuffer->DrawText(10, 75, "Score final : " + Str(final), false); });
            IgnoringFailure([&] { Backbuffer->DrawText(10, 100, "Meilleur score : " + Str(best), false); });
        }
        IgnoringFailure([&] { TextStyle(kBlue, 20); });
        IgnoringFailure([&] { Backbuffer->DrawText(0, 0, verdict, false); });
        IgnoringFailure([&] { Primary->Flip(nullptr, 1); });
        // Called each frame, yet it returns at once when nothing is pending and otherwise spaces
        // its tries 500 ms apart.
        IgnoringFailure([&] { RetryUnsavedBest(); });
        IgnoringFailure([&] { PumpEvents(); });
        // A watched round stays on its results until the program ends.
    } while (!ResultsDone || WatchingReplay);
    ResultsDone = false;
    InResults = false;
}

}  // namespace sg
