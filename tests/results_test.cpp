// The results screen: final scores, verdicts and their lines, and "Save.dat".
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>

#include "platform/errors.h"
#include "platform/safe_file.h"
#include "results/best_score.h"
#include "results/shooting_log.h"
#include "tests/fixtures.h"

using namespace sgtest;
namespace fs = std::filesystem;

namespace {

constexpr float kStart[] = {80, 560};
constexpr float kScopeLevelDown[] = {311, 560};

const std::string kLoque = "T'es qu'une loque!!C'est du gaspillage de balles !!!";

// A drawn text with its position. The defaulted comparison takes in the text, x and y, so a line
// that moved fails a test just as a changed wording does.
struct Line {
    std::string text;
    int x, y;
    bool operator==(const Line&) const = default;
};
// Lies in the same namespace as Line so that GoogleTest finds it when a comparison fails and
// prints the lines as text instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Line& l) { return o << "(" << l.x << "," << l.y << ") " << l.text; }

// The results' own lines: blue Impact 20, in the order drawn.
std::vector<Line> BlueLines(const sg::HeadlessHost& h) {
    std::vector<Line> out;
    for (const auto& t : h.texts)
        if (t.color == sg::kBlue) {
            EXPECT_EQ(t.points, 20) << t.text;
            out.push_back({t.text, t.x, t.y});
        }
    return out;
}

std::string TextAt(const sg::HeadlessHost& h, int x, int y) {
    for (const auto& t : h.texts)
        if (t.x == x && t.y == y) return t.text;
    return "<none>";
}

// Puts the form in the state of a finished grid round without playing one, so that fin() can be
// called directly. The final score comes from points / roundLength x accuracy / 10: 690 points in
// 30 s with 36 hits of 40 shots give 23 x 90 / 10 = 207.
void GridRound(Game& g, int16_t roundLength, int16_t points, int16_t shots, int16_t hits) {
    g.f.GameMode = 1;
    g.f.Level = 4;
    g.f.RoundLength = roundLength;
    g.f.Points = points;
    g.f.Shots = shots;
    g.f.Hits = hits;
    g.f.TimeLeft = 0;
    g.f.PhaseOver = true;
}

// Same for a scope round, whose final score is points x level + timeLeft: 57 points at level 4
// with 3 s left give 57 x 4 + 3 = 231.
void ScopeRound(Game& g, int16_t points, int16_t level, int16_t timeLeft) {
    g.f.GameMode = 2;
    g.f.Points = points;
    g.f.Level = level;
    // The level sets the round's length: level 4 gives 18 s, level 3 gives 24 s, level 1 gives 36
    // s. The results screen's time used is this length less TimeLeft.
    g.f.RoundLength = static_cast<int16_t>(42 - 6 * level);
    g.f.TimeLeft = timeLeft;
    g.f.ScopeTargetX = -1;
}

// Runs the results screen for one frame, leaving with Start; gives that frame's lines.
std::vector<Line> RunFin(Game& g) {
    std::vector<Line> first;
    int frames = 0;
    // fin() runs its own loop until the player leaves, so the lines have to be picked up and Start
    // clicked from inside the frame hook. The click on the first frame must end the screen before
    // a second one is drawn, which the check on frames below confirms.
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        if (++frames == 1) {
            first = BlueLines(h);
            h.ClickAtPoint(kStart[0], kStart[1]);
        }
    };
    // Bounds the host's clock, so a screen that never takes the click ends the test instead of
    // looping forever.
    g.host.StartLimit(10'000);
    g.f.fin();
    // The hook holds references to this function's locals and must not outlive them, since the
    // same Game may go on to run another screen.
    g.host.onPresent = nullptr;
    EXPECT_EQ(frames, 1);
    return first;
}

std::string Find(const std::vector<Line>& lines, const std::string& label) {
    for (const Line& l : lines)
        if (l.text.rfind(label, 0) == 0) return l.text.substr(label.size());
    return "<none>";
}

// Reads a mode's best out of Save.dat's bytes: records start 128 bytes apart, mode 1 at 0 and mode
// 2 at 128, and each best is a signed 16-bit number, low byte first. The bytes CF 00 read as 207.
// at() throws when the file ends before the record, so mode 2 needs at least 130 bytes.
int16_t Record(const std::vector<uint8_t>& b, int mode) {
    const size_t at = static_cast<size_t>(mode - 1) * 128;
    return static_cast<int16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// Filler in which neighbouring bytes differ (3, 10, 17, ...) and no value repeats within 256
// bytes, so a byte that a save shifted, zeroed or overwrote shows up in a whole-file comparison.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

// The reverse of Record. Going through uint16_t splits a negative best into its two's complement
// bytes: -15 becomes F1 FF. The buffer must already reach past the record, as nothing here grows
// it.
void Put(std::vector<uint8_t>& b, int mode, int16_t v) {
    const size_t at = static_cast<size_t>(mode - 1) * 128;
    b[at] = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
    b[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

std::string ReadBytesAsText(const std::string& path) {
    const auto b = ReadBytes(path);
    return {b.begin(), b.end()};
}

// Counts the file replaces seen by the sg::gBeforeFileReplace hook. It is shared by the whole
// program, so a test sets it to 0 before the part it measures.
int gReplaces = 0;
void CountReplace() { ++gReplaces; }

}  // namespace

TEST(Results, GridWorkedExampleDrawsItsFiveLinesAndTheVerdict) {
    Game g;
    g.Boot();
    GridRound(g, 30, 690, 40, 36);
    // Left running on purpose: fin() has to stop it before the first frame, and it must still be
    // off after the screen is left.
    g.f.Timer1.SetEnabled(true);
    // Both flags are gathered over the frames, one with "or" and one with "and", so a single wrong
    // frame is enough to fail the checks after fin().
    bool timerOnDuring = false, inResultsDuring = true;
    std::vector<Line> lines;
    int frames = 0;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        timerOnDuring = timerOnDuring || g.f.Timer1.Enabled();
        inResultsDuring = inResultsDuring && g.f.InResults && !g.f.ResultsDone;
        // Leaving on the third frame gives the flags more than one frame to be sampled on, and
        // shows that the screen stays up by itself until the player clicks.
        if (++frames == 3) {
            lines = BlueLines(h);
            h.ClickAtPoint(kStart[0], kStart[1]);
        }
    };
    g.host.StartLimit(10'000);
    g.f.fin();
    const std::vector<Line> want = {{"Points : 690", 10, 25},
                                    {"Temps de jeu : 30", 10, 50},
                                    {"% de réussite : 90", 10, 75},
                                    {"Score final : 207", 10, 100},
                                    {"Meilleur score : 207", 10, 125},
                                    {"Je vois que nous avons à faire à un bon tireur...", 0, 0}};
    EXPECT_EQ(lines, want);
    EXPECT_EQ(frames, 3);
    EXPECT_FALSE(timerOnDuring);
    EXPECT_TRUE(inResultsDuring);
    EXPECT_FALSE(g.f.InResults);
    EXPECT_FALSE(g.f.ResultsDone);
    EXPECT_FALSE(g.f.Timer1.Enabled());
    EXPECT_FALSE(g.f.QuitToMenu);
}

// The time used is worked out anew from RoundLength on each frame shown here, while the final
// score is settled once. Were it computed again at level 3, 57 x 3 + 3 would turn 231 into 174.
TEST(Results, ScopeWorkedExampleAndTimeUsedFollowsTheLevelButtons) {
    Game g;
    g.Boot();
    ScopeRound(g, 57, 4, 3);
    std::vector<Line> before, after;
    std::string levelShown;
    int frames = 0;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        ++frames;
        if (frames == 1) {
            before = BlueLines(h);
            h.ClickAtPoint(kScopeLevelDown[0], kScopeLevelDown[1]);
        } else if (frames == 2) {
            // The click made on frame 1 has taken effect by the next frame, so this is the first
            // one where the lower level can show.
            after = BlueLines(h);
            levelShown = TextAt(h, 380, 545);
            h.ClickAtPoint(kStart[0], kStart[1]);
        }
    };
    g.host.StartLimit(10'000);
    g.f.fin();
    const std::vector<Line> want = {{"Points : 57", 10, 25},
                                    {"Temps de jeu : 15", 10, 50},
                                    {"Score final : 231", 10, 75},
                                    {"Meilleur score : 231", 10, 100},
                                    {"Entraine toi encore... petit...", 0, 0}};
    EXPECT_EQ(before, want);
    // Level 3 sets 24 s: the time used follows at once, the scores stay.
    std::vector<Line> wantAfter = want;
    // 24 s for level 3, less the 3 s that were left.
    wantAfter[1].text = "Temps de jeu : 21";
    EXPECT_EQ(after, wantAfter);
    EXPECT_EQ(levelShown, "3");
    EXPECT_EQ(g.f.Level, 3);
    EXPECT_EQ(g.f.RoundLength, 24);
    EXPECT_EQ(frames, 2);
    EXPECT_FALSE(g.f.Running);  // Start on the results screen starts no countdown
    // The saved best is the score of the level the round was played at, whatever the buttons did
    // afterwards.
    EXPECT_EQ(Record(ReadBytes(g.folder / "Save.dat"), 2), 231);
}

TEST(Results, GridFinalScoreRoundingAndEveryVerdictEdge) {
    struct Case {
        int16_t roundLength, points, shots, hits;
        const char* accuracy;
        int16_t final;
        std::string verdict;
    } cases[] = {
        {30, 30, 8, 2, "25", 2, "Reviens quand tu sera mieux entrainé... Petit..."},  // 2.5 -> 2
        {30, 90, 100, 5, "5", 2, kLoque},                                             // 1.5 -> 2
        {15, 0, 0, 0, "0", 0, kLoque},                                                // no shot at all
        {15, 600, 100, 19, "19", 76, kLoque},
        {15, 600, 100, 20, "20", 80, "Reviens quand tu sera mieux entrainé... Petit..."},
        {15, 600, 100, 49, "49", 196, "Reviens quand tu sera mieux entrainé... Petit..."},
        {15, 299, 2, 1, "50", 100, "Mouai c'est pas mal... Peut mieux faire..."},
        {15, 300, 2, 1, "50", 100, "Eh !! T'a l'air d'être pas mauvais dis moi..."},
        {15, 599, 100, 74, "74", 296, "Eh !! T'a l'air d'être pas mauvais dis moi..."},
        {15, 600, 100, 74, "74", 296, "Wow t'es rapide... "},
        {15, 299, 4, 3, "75", 150, "Tu vises bien mais t'es lent..."},
        {15, 300, 4, 3, "75", 150, "Je vois que nous avons à faire à un bon tireur..."},
        // 599 / 15 x 75 / 10 gives 299.4999...: the order of the steps counts.
        {15, 599, 4, 3, "75", 299, "Je vois que nous avons à faire à un bon tireur..."},
        {15, 600, 4, 3, "75", 300, "Wow!! jamais vu quelqu'un aussi précis et aussi rapide"},
        {30, -50, 2, 1, "50", -8, "Mouai c'est pas mal... Peut mieux faire..."},  // negative final
    };
    Game g;
    g.Boot();
    for (const Case& c : cases) {
        // Each case starts without a stored best. Otherwise the highest score so far would show as
        // the best in the cases after it.
        fs::remove(g.folder / "Save.dat");
        GridRound(g, c.roundLength, c.points, c.shots, c.hits);
        const auto lines = RunFin(g);
        const std::string name = std::to_string(c.points) + "/" + std::to_string(c.roundLength) + " " +
                                 std::to_string(c.hits) + "/" + std::to_string(c.shots);
        EXPECT_EQ(Find(lines, "% de réussite : "), c.accuracy) << name;
        EXPECT_EQ(Find(lines, "Score final : "), std::to_string(c.final)) << name;
        // With no file the best starts from 0, so a negative final leaves it at 0.
        EXPECT_EQ(Find(lines, "Meilleur score : "), std::to_string(std::max<int>(c.final, 0))) << name;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), (Line{c.verdict, 0, 0})) << name;
    }
}

// The verdicts change at 50, 170, 270, 370 and 470. Each edge is tried from both sides, one point
// below it and on it, and the negative case shows that the lowest verdict has no lower bound at 0.
TEST(Results, ScopeVerdictEdges) {
    struct Case {
        int16_t final;
        std::string verdict;
    } cases[] = {
        {-3, "t'es trop nul barre toi !!!"},
        {49, "t'es trop nul barre toi !!!"},
        {50, "Pffou... qu'est ce que je vais faire de toi..."},
        {169, "Pffou... qu'est ce que je vais faire de toi..."},
        {170, "Entraine toi encore... petit..."},
        {269, "Entraine toi encore... petit..."},
        {270, "C'est pas mal... Encore un peu d'entrainement et c'est bon..."},
        {369, "C'est pas mal... Encore un peu d'entrainement et c'est bon..."},
        {370, "Humm... Tu es un bon élément, où as-tu appris à tirer?"},
        {469, "Humm... Tu es un bon élément, où as-tu appris à tirer?"},
        {470, "No coment... un superbe carton..."},
    };
    Game g;
    g.Boot();
    for (const Case& c : cases) {
        fs::remove(g.folder / "Save.dat");
        // Points x Level + TimeLeft: (final - 1) x 1 + 1, so the time left counts.
        ScopeRound(g, static_cast<int16_t>(c.final - 1), 1, 1);
        const auto lines = RunFin(g);
        EXPECT_EQ(Find(lines, "Score final : "), std::to_string(c.final));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), (Line{c.verdict, 0, 0})) << c.final;
    }
}

// 63 points in 15 s at 100 % make 4.2 x 100 / 10 = 42, which beats the 0 that an absent file
// counts as. -30 points make -20, which does not, yet the file is still created and holds 0.
TEST(BestScore, NoFileStartsFromZero) {
    struct Case {
        int16_t points;  // grid, 15 s, every shot a hit
        const char* final;
        int16_t best;
    } cases[] = {{63, "42", 42}, {-30, "-20", 0}};
    for (const Case& c : cases) {
        Game g;
        g.Boot();
        GridRound(g, 15, c.points, 1, 1);
        const auto lines = RunFin(g);
        EXPECT_EQ(Find(lines, "Score final : "), c.final);
        EXPECT_EQ(Find(lines, "Meilleur score : "), std::to_string(c.best));
        const auto bytes = ReadBytes(g.folder / "Save.dat");
        ASSERT_EQ(bytes.size(), 2u) << "only as far as the record needs";
        EXPECT_EQ(Record(bytes, 1), c.best);
    }
}

TEST(BestScore, OnlyAGreaterFinalReplacesTheStoredBestWhichIsWrittenEveryTime) {
    struct Case {
        int16_t stored, points;  // grid worked example but for the points: 30 s, 36 / 40
        int16_t best;
    } cases[] = {
        {207, 690, 207},  // equal: unchanged, written again
        {100, 690, 207},
        {300, 690, 300},
        {5, -50, 5},      // negative final (-15) under a stored 0 or more
        {-20, -50, -15},  // a stored negative best gives way to any greater final
    };
    for (const Case& c : cases) {
        Game g;
        g.Boot();
        // Long enough for both records, so a save that touched the scope record or the filler
        // around it would show in the comparison at the end.
        auto bytes = Pattern(256);
        Put(bytes, 1, c.stored);
        WriteBytes(g.folder / "Save.dat", bytes);
        GridRound(g, 30, c.points, 40, 36);
        // Only the replaces made while the results screen runs are counted; the hook is taken off
        // right after, since it is global and later tests write files too.
        gReplaces = 0;
        sg::gBeforeFileReplace = CountReplace;
        const auto lines = RunFin(g);
        sg::gBeforeFileReplace = nullptr;
        // Save.dat's, and the shooting log's, which holds the round once.
        EXPECT_EQ(gReplaces, 2) << c.stored;
        EXPECT_EQ(sg::ParseShootingLog(ReadBytesAsText(g.player.path + "/shooting-gallery/rounds.csv")).rounds.size(), 1u);
        EXPECT_EQ(Find(lines, "Meilleur score : "), std::to_string(c.best));
        Put(bytes, 1, c.best);
        EXPECT_EQ(ReadBytes(g.folder / "Save.dat"), bytes) << "only the record's two bytes change";
    }
}

namespace {

// Another game's save: it holds the lock on Save.dat until told to let go
// (at once, or so many milliseconds later on this game's clock), puts its
// own grid best in the file meanwhile when it has one, and lets go. It
// looks at the clock whenever this game waits or shows a frame.
struct OtherGame {
    // Takes the lock at once and fails the test if it cannot, as the cases mean nothing without
    // it. The wait hook is what makes time-based release work: while this game waits for the lock
    // no frame is shown, so nothing else would call Look().
    OtherGame(sg::HeadlessHost& game, const std::string& file, std::optional<int16_t> best)
        : host(game), save(file), theirs(best), lock(std::in_place, file, 0) {
        EXPECT_EQ(lock->state(), sg::FileLock::State::Held);
        host.onWait = [this](sg::HeadlessHost&) { Look(); };
    }
    ~OtherGame() {
        // The hook points at this object, so it goes first. Letting go now also writes their best
        // if the lock was still held, so destroying the object early completes the other game's
        // save rather than abandoning it.
        host.onWait = nullptr;
        LetGoIn(0);
    }
    // A copy would leave the host's wait hook pointing at the first object, so copying is ruled
    // out.
    OtherGame(const OtherGame&) = delete;
    OtherGame& operator=(const OtherGame&) = delete;
    void LetGoIn(uint64_t ms) {
        // Taking the earlier time means a later call can bring the release forward but not put it
        // off. Before the first call letGoAt is the largest value, which means held until told.
        letGoAt = std::min(letGoAt, host.now + ms);
        Look();
    }
    void Look() {
        // Once the lock is gone this does nothing, so it may be called on every wait and every
        // frame.
        if (!lock || host.now < letGoAt) return;
        // The file is written before the lock is released. In the other order this game could take
        // the lock and compare its score with the old best.
        if (theirs) WriteBytes(save, SaveRecords(*theirs, 3));
        lock.reset();
        done = true;
    }
    sg::HeadlessHost& host;
    const std::string save;
    const std::optional<int16_t> theirs;
    std::optional<sg::FileLock> lock;
    uint64_t letGoAt = std::numeric_limits<uint64_t>::max();
    bool done = false;
};

}  // namespace

// 75 points in 15 s at 100 % make 5 x 100 / 10 = 50. When the lock comes free within the wait, the
// screen shows the outcome of the comparison with their best. When it does not, the screen shows
// 50 against the stored 1, and the file may still end with a greater best of theirs: shown 50,
// kept 70.
TEST(BestScore, ASaveAnotherGameHoldsUpIsComparedUnderTheLockAndNeverDropped) {
    // The file holds 1; this game's round makes 50 (grid, 15 s, 75 points,
    // every shot a hit) while another game saves.
    enum Leave { StayUntilSaved, LeaveThenQuit, LeaveThenPlayScope };
    struct Case {
        const char* what;
        bool pastTheWait;  // held longer than a save waits (1 s): this game must try again
        std::optional<int16_t> theirs;
        Leave leave;
        const char* shown;
        int16_t kept;
    } cases[] = {
        {"theirs greater, saved while this one waits", false, 70, StayUntilSaved, "70", 70},
        {"theirs smaller, saved while this one waits", false, 20, StayUntilSaved, "50", 50},
        {"held past the wait: saved from the results screen", true, std::nullopt, StayUntilSaved, "50", 50},
        {"held past the wait, theirs greater", true, 70, StayUntilSaved, "50", 70},
        {"held past the results screen: saved at quit", true, std::nullopt, LeaveThenQuit, "50", 50},
        {"held past the results screen: saved with the next round", true, std::nullopt, LeaveThenPlayScope, "50", 50},
    };
    for (const Case& c : cases) {
        Game g;
        g.Boot();
        const std::string save = g.folder / "Save.dat";
        WriteBytes(save, SaveRecords(1, 3));
        GridRound(g, 15, 75, 1, 1);
        std::optional<OtherGame> other(std::in_place, g.host, save, c.theirs);
        // Set before fin() starts, so the release falls 100 ms into the wait, well under the
        // second a save waits.
        if (!c.pastTheWait) other->LetGoIn(100);
        std::vector<Line> first;
        int frames = 0;
        // The first frame comes after the save: held past the wait, it has given up by then.
        g.host.onPresent = [&](sg::HeadlessHost& h) {
            if (other) other->Look();
            if (++frames == 1) first = BlueLines(h);
            if (c.leave != StayUntilSaved) {
                // The player leaves while the other game still holds the lock, so the best has to
                // be carried beyond the results screen.
                if (frames == 3) h.ClickAtPoint(kStart[0], kStart[1]);
                return;
            }
            // Does nothing in the cases where the lock was already let go during the wait.
            if (frames == 3) other->LetGoIn(0);
            // Waits for the file to hold the expected best before leaving. The frame cap ends the
            // screen if that never happens, so the case fails in the checks below with its name.
            if ((other->done && sg::ReadBestScoreFile(save, 1) == c.kept) || frames > 5000)
                h.ClickAtPoint(kStart[0], kStart[1]);
        };
        g.host.StartLimit(600'000);
        g.f.fin();
        g.host.onPresent = nullptr;
        EXPECT_EQ(Find(first, "Score final : "), "50") << c.what;
        EXPECT_EQ(Find(first, "Meilleur score : "), c.shown) << c.what;
        if (c.leave == LeaveThenQuit) {
            // The file must still hold its first value here: a save that went ahead without the
            // lock would already have put 50 in it.
            EXPECT_EQ(sg::ReadBestScoreFile(save, 1), 1) << c.what << ": saved while held";
            // The quit waits for the other game a while longer.
            other->LetGoIn(300);
            EXPECT_THROW(g.f.QuitGame(), sg::ProgramEnd);
        } else if (c.leave == LeaveThenPlayScope) {
            EXPECT_EQ(sg::ReadBestScoreFile(save, 1), 1) << c.what << ": saved while held";
            // Frees the lock with nothing written, as this case has no best of theirs. The scope
            // round then has to save its own 231 and the grid's pending 50.
            other.reset();
            ScopeRound(g, 57, 4, 3);
            RunFin(g);
            EXPECT_EQ(sg::ReadBestScoreFile(save, 2), 231) << c.what;
        }
        other.reset();
        // The expected file is built from the starting one: the scope record is 231 only when a
        // scope round followed, and the grid record is the best to keep.
        auto want = SaveRecords(1, c.leave == LeaveThenPlayScope ? 231 : 3);
        Put(want, 1, c.kept);
        const auto bytes = ReadBytes(save);
        EXPECT_EQ(Record(bytes, 1), c.kept) << c.what;
        EXPECT_TRUE(bytes == want) << c.what << ": the other bytes changed";
    }
}

// The scope best takes bytes 128 and 129. A file of 128 bytes has neither, and one of 129 has only
// the low one, which must not be read as half a number. Both grow to 130 bytes, while the 300-byte
// file keeps its length.
TEST(BestScore, ScopeRoundAfterAGridOnlyFileShortOrCutInsideTheRecord) {
    // A grid-only file, one cut inside the scope record, and one longer than
    // both records whose tail must stay.
    for (size_t size : {size_t{128}, size_t{129}, size_t{300}}) {
        Game g;
        g.Boot();
        auto bytes = Pattern(size);
        Put(bytes, 1, 500);
        if (size > 256) Put(bytes, 2, 100);
        WriteBytes(g.folder / "Save.dat", bytes);
        ScopeRound(g, 57, 4, 3);
        const auto lines = RunFin(g);
        EXPECT_EQ(Find(lines, "Meilleur score : "), "231") << size;
        const auto after = ReadBytes(g.folder / "Save.dat");
        ASSERT_EQ(after.size(), std::max<size_t>(size, 130)) << size;
        EXPECT_EQ(Record(after, 2), 231);
        // The two bytes the save has to add; Put fills them at once, so the padding value does not
        // matter.
        if (bytes.size() < 130) bytes.resize(130);
        Put(bytes, 2, 231);
        EXPECT_EQ(after, bytes) << "record 1 and the tail are kept, " << size;
    }
    // A file cut inside the grid record reads 0 there too.
    Game g;
    g.Boot();
    // One byte of the two a best needs: the answer is 0, not 127.
    WriteBytes(g.folder / "Save.dat", {0x7F});
    EXPECT_EQ(g.f.ReadBestScore(1), 0);
}

TEST(BestScore, FolderNamedSaveDatIsLeftAloneAndTheResultsStillShow) {
    Game g;
    g.Boot();
    fs::create_directory(g.folder / "Save.dat");
    // The folder's names are compared before and after, so a temporary file left behind by the
    // failed save would be noticed.
    std::set<std::string> before;
    for (const auto& e : fs::directory_iterator(g.folder.path)) before.insert(e.path().filename().string());
    ScopeRound(g, 57, 4, 3);
    const auto lines = RunFin(g);
    EXPECT_EQ(Find(lines, "Score final : "), "231");
    EXPECT_EQ(Find(lines, "Meilleur score : "), "231");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "Entraine toi encore... petit...");
    EXPECT_TRUE(fs::is_directory(g.folder / "Save.dat"));
    EXPECT_TRUE(fs::is_empty(g.folder / "Save.dat"));
    std::set<std::string> after;
    for (const auto& e : fs::directory_iterator(g.folder.path)) after.insert(e.path().filename().string());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(g.host.errors.empty());
}

namespace {

constexpr const char* kUnprivileged = "SG_TEST_UNPRIVILEGED";

// True when the folder refuses a new file, as it does for anyone but root.
bool RefusesWrites(const std::string& dir) {
    // Tries a real file instead of reading the permission bits, because root may write whatever
    // the bits say. The stream is closed by the inner block before the probe is removed, as
    // Windows does not delete a file that is open this way.
    const std::string probe = dir + "/probe";
    {
        std::ofstream o(probe);
        if (!o) return true;
    }
    fs::remove(probe);
    return false;
}

// What the caller does next: Enforced goes on with the test, RanAsNobodyInstead returns because
// the child process has already run it, and CannotEnforce skips it.
enum class Permissions { Enforced, RanAsNobodyInstead, CannotEnforce };

// Root writes into read-only folders. Then the current test runs again as
// "nobody", in a child process, so that the folder means what it says.
Permissions EnforcedOr(const std::string& dir) {
    if (RefusesWrites(dir)) return Permissions::Enforced;
    // Set only for the child, so reaching this point there means that dropping root did not help.
    // Failing here also keeps the child from starting a child of its own without end.
    if (std::getenv(kUnprivileged)) {
        ADD_FAILURE() << "the read-only folder took a file even as nobody";
        return Permissions::RanAsNobodyInstead;
    }
    const std::string as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    std::error_code ec;
    const std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
    // One trial run answers two questions: whether setpriv exists and works, and whether the
    // unprivileged user can reach and execute this binary, which may lie in a folder closed to
    // others. Where /proc is not available, ec already gives the answer.
    if (ec || std::system((as + "test -x '" + exe + "' 2>/dev/null").c_str()) != 0) return Permissions::CannotEnforce;
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // The full name of the running test, so the child runs this one alone.
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    // Leak reports are left to this process, which runs the same code; the
    // child's status then speaks only of the test.
    const int rc = std::system((as + "env TMPDIR=/tmp ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " + kUnprivileged +
                                "=1 '" + exe +
                                "' --gtest_brief=1 --gtest_filter=" + filter)
                                   .c_str());
    EXPECT_EQ(rc, 0) << "the test failed as nobody (its output is above)";
    return Permissions::RanAsNobodyInstead;
}

// Everything but writing. The execute bits have to stay, since without them the files inside a
// folder could not be opened at all.
constexpr auto kReadOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

}  // namespace

// The player's own file takes over when the game's cannot be written. It starts as a copy of the
// game's file when that can be read, so the other record comes along, and otherwise holds just the
// two bytes of the best. Once it exists its best is the one compared: 50 there against 300 in the
// game's file lets 207 win.
TEST(BestScore, AGameFolderThatTakesNoSaveDatLeavesItAloneAndKeepsTheScoresForThePlayer) {
    {
        // The permission question is settled on a throwaway folder first, so the cases below run
        // only in a process where read-only holds.
        TempDir probe;
        fs::permissions(probe.path, kReadOnly);
        switch (EnforcedOr(probe.path)) {
            case Permissions::Enforced:
                break;
            case Permissions::RanAsNobodyInstead:
                return;
            case Permissions::CannotEnforce:
                GTEST_SKIP() << "the folder takes files anyway: root with no ordinary user to run as, or Windows, where a folder has no read-only bit";
        }
    }
    constexpr auto kReadable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    struct Case {
        const char* what;
        bool gameFile;
        fs::perms filePerms;
        bool folderReadOnly;
        int16_t gameBest;    // in the game's file
        int16_t playerBest;  // in the player's file beforehand; -1: none
        const char* best;    // shown on the results screen
        bool seeded;         // the player's file carries the game file's other bytes
    } cases[] = {
        {"no file, read-only folder", false, kReadable, true, 0, -1, "207", false},
        {"read-only file, read-only folder", true, kReadable, true, 100, -1, "207", true},
        {"read-only file, writable folder", true, kReadable, false, 300, -1, "300", true},
        {"unreadable file", true, fs::perms::none, true, 300, -1, "207", false},
        {"the player's own file wins over the game's", true, kReadable, true, 300, 50, "207", false},
    };
    for (const Case& c : cases) {
        Game g;
        g.Boot();
        auto bytes = Pattern(130);
        Put(bytes, 1, c.gameBest);
        if (c.gameFile) WriteBytes(g.folder / "Save.dat", bytes);
        if (c.playerBest >= 0) {
            fs::create_directories(fs::path(g.player.Save()).parent_path());
            // The best goes in the low byte alone, so a case's playerBest has to stay below 256.
            WriteBytes(g.player.Save(), {static_cast<uint8_t>(c.playerBest), 0});
        }
        // Permissions come last, after the files are in place: the file first, then the folder,
        // which from then on refuses new names.
        if (c.gameFile) fs::permissions(g.folder / "Save.dat", c.filePerms);
        if (c.folderReadOnly) fs::permissions(g.folder.path, kReadOnly);
        GridRound(g, 30, 690, 40, 36);
        const auto lines = RunFin(g);
        EXPECT_EQ(Find(lines, "Score final : "), "207") << c.what;
        EXPECT_EQ(Find(lines, "Meilleur score : "), c.best) << c.what;
        EXPECT_TRUE(g.host.errors.empty()) << c.what;
        // Write permission returns so that the folder can be emptied afterwards, and the file is
        // made readable below because one case had taken that away too.
        fs::permissions(g.folder.path, fs::perms::owner_all, fs::perm_options::add);
        if (c.gameFile) {
            fs::permissions(g.folder / "Save.dat", fs::perms::owner_read);
            EXPECT_EQ(ReadBytes(g.folder / "Save.dat"), bytes) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(g.folder / "Save.dat")) << c.what;
        }
        std::vector<uint8_t> expected = {0xCF, 0};  // 207
        if (c.seeded) {
            expected = bytes;
            // A seeded file differs from the game's only in the grid record, which holds the best
            // shown on the screen, be it the new 207 or the old 300.
            Put(expected, 1, static_cast<int16_t>(std::stoi(c.best)));
        }
        EXPECT_EQ(ReadBytes(g.player.Save()), expected) << c.what;
    }
}

TEST(BestScore, WritableFileInAReadOnlyFolderGetsTheNewBest) {
    // The whole-file replace needs a new file beside the old one, which a
    // read-only folder refuses; the file itself still takes the two bytes.
    Game g;
    g.Boot();
    auto bytes = Pattern(130);
    Put(bytes, 1, 100);
    WriteBytes(g.folder / "Save.dat", bytes);
    // Open to everyone, so that the folder's permissions are the only obstacle left to the save.
    fs::permissions(g.folder / "Save.dat", fs::perms::all);
    fs::permissions(g.folder.path, kReadOnly);
    switch (EnforcedOr(g.folder.path)) {
        case Permissions::Enforced:
            break;
        case Permissions::RanAsNobodyInstead:
            return;
        case Permissions::CannotEnforce:
            GTEST_SKIP() << "the folder takes files anyway: root with no ordinary user to run as, or Windows, where a folder has no read-only bit";
    }
    GridRound(g, 30, 690, 40, 36);
    const auto lines = RunFin(g);
    EXPECT_EQ(Find(lines, "Meilleur score : "), "207");
    Put(bytes, 1, 207);
    EXPECT_EQ(ReadBytes(g.folder / "Save.dat"), bytes);
}

TEST(BestScoreDeathTest, KilledBetweenWritingAndRenamingLeavesTheOldFile) {
    // Where a death test runs the test again in a new process (Windows), the
    // child must work in the parent's folder, not in one of its own.
    const char* parents = SDL_getenv("SG_DEATH_TEST_FOLDER");
    // Only the process that made the folder owns it. A child given the parent's folder leaves this
    // empty and so does not delete the folder when it ends.
    std::optional<TempDir> own;
    // An empty value counts as unset, because the end of the test clears the variable that way; a
    // repeat in the same process then makes a new folder.
    if (!parents || !*parents) own.emplace();
    const std::string folder = own ? own->path : parents;
    SDL_setenv("SG_DEATH_TEST_FOLDER", folder.c_str(), 1);
    const std::string path = folder + "/Save.dat";
    auto old = Pattern(130);
    Put(old, 1, 500);
    Put(old, 2, 77);
    WriteBytes(path, old);
    // _Exit ends the process without destructors or flushing, much as a kill would, so nothing
    // tidies up the half-finished save. Status 0 proves that the hook ran; a save that bypassed
    // the replace step would end with 3 and fail.
    EXPECT_EXIT(
        {
            sg::gBeforeFileReplace = [] { std::_Exit(0); };
            KeepBest(path, 1, 999);
            std::_Exit(3);  // the hook was never reached
        },
        testing::ExitedWithCode(0), "");
    SDL_setenv("SG_DEATH_TEST_FOLDER", "", 1);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(sg::ReadBestScoreFile(path, 1), 500);
    EXPECT_EQ(sg::ReadBestScoreFile(path, 2), 77);
    // The new file was whole beside it when the process died.
    int beside = 0;
    // Exactly one other file may be there, and it must hold the old bytes with 999 in the grid
    // record. That shows the new contents were complete before the replace was attempted.
    for (const auto& e : fs::directory_iterator(sgtest::FsPath(folder))) {
        if (e.path().filename() == "Save.dat") continue;
        ++beside;
        auto want = old;
        Put(want, 1, 999);
        EXPECT_EQ(ReadBytes(sgtest::Utf8Of(e.path())), want);
    }
    EXPECT_EQ(beside, 1);
}
