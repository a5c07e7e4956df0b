// Replays: where a round starts and its results open, and the game's own
// record of where a round starts, which its replay carries beside the
// host's answers.
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "platform/errors.h"
#include "platform/system/data_folder.h"
#include "shell/form1.h"

namespace sg {

namespace {
const char kNotOurs[] = "Ce replay ne correspond pas à cette version du jeu";
// The frame's pointer lies within this far of the screen; a coordinate past it is no round's.
constexpr float kMaxPointer = 100000.0f;
}  // namespace

// Writes each field into values, or reads each back from them, checking
// that what it reads is one the game can hold.
struct Form1::ReplayFields {
    bool reading;
    std::vector<int64_t>& values;
    size_t at = 0;

    int64_t Take(int64_t lo, int64_t hi) {
        if (at >= values.size() || values[at] < lo || values[at] > hi) throw ReplayError(kNotOurs);
        return values[at++];
    }
    void I16(int16_t& v, int64_t lo = std::numeric_limits<int16_t>::min(),
             int64_t hi = std::numeric_limits<int16_t>::max()) {
        if (reading)
            v = static_cast<int16_t>(Take(lo, hi));
        else
            values.push_back(v);
    }
    void Bool(bool& v) {
        if (reading)
            v = Take(0, 1) == 1;
        else
            values.push_back(v ? 1 : 0);
    }
    void I64(int64_t& v) {
        if (reading)
            v = Take(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
        else
            values.push_back(v);
    }
    void U64(uint64_t& v) {
        int64_t s = static_cast<int64_t>(v);
        I64(s);
        v = static_cast<uint64_t>(s);
    }
    void F32(float& v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        int64_t s = bits;
        if (reading) {
            s = Take(0, std::numeric_limits<uint32_t>::max());
            bits = static_cast<uint32_t>(s);
            float f = 0;
            std::memcpy(&f, &bits, sizeof f);
            if (!(std::fabs(f) <= kMaxPointer)) throw ReplayError(kNotOurs);
            v = f;
        } else {
            values.push_back(s);
        }
    }
};

// Everything a round reads of what came before it, in the file's order.
void Form1::ReplayState(ReplayFields& io, long long& lastFrame) {
    io.I16(GameMode, 1, 2);
    io.I16(RoundLength);
    io.I16(Level);
    io.I16(TimeLeft);
    io.I16(Seconds);
    io.I16(Points);
    io.I16(Shots);
    io.I16(Hits);
    io.Bool(Running);
    io.Bool(PhaseOver);
    io.Bool(QuitToMenu);
    io.Bool(ResultsDone);
    io.Bool(InResults);
    io.Bool(InMenu);
    io.I16(ScopeTargetX);
    io.I16(ScopeTargetY);
    io.Bool(Reloading);
    io.I16(BulletsUsed);
    io.I16(LastShotPoints);
    io.Bool(CountingDown);
    io.F32(MouseX);
    io.F32(MouseY);
    for (TargetSlot& t : TargetSlots) {
        // They index the grid.
        io.I16(t.Col, 0, 4);
        io.I16(t.Row, 0, 4);
        io.Bool(t.Kind);
        io.I64(t.SpawnTick);
    }
    for (auto& column : Grid)
        for (GridCell& cell : column) {
            io.Bool(cell.Kind);
            io.Bool(cell.Shown);
        }
    uint64_t seed = random_.State();
    io.U64(seed);
    bool timerOn = Timer1.Enabled();
    uint64_t due = Timer1.Due();
    io.Bool(timerOn);
    io.U64(due);
    int64_t frame = lastFrame;
    io.I64(frame);
    int16_t slots = Check16(static_cast<long>(SoundSlots.size()));
    io.I16(slots, slots, slots);  // a pool of another size is another game's
    io.I16(CurrentSlot, 0, slots - 1);
    io.U64(SoundsStarted);
    for (SoundSlot& s : SoundSlots) {
        bool made = s.SoundBuffer != nullptr;
        io.Bool(s.Loaded);
        io.Bool(made);
        io.U64(s.Started);
        if (io.reading && !made) s.SoundBuffer.reset();
        if (io.reading && made && !s.SoundBuffer) throw ReplayError(kNotOurs);
    }
    if (io.reading) {
        if (io.at != io.values.size()) throw ReplayError(kNotOurs);
        random_.SetState(seed);
        Timer1.Restore(timerOn, due);
        lastFrame = frame;
    }
}

void Form1::Watch(ReplayHost& player, Replay replay) {
    WatchingReplay = true;
    player_ = &player;
    watched_ = std::move(replay);
}

void Form1::WatchReplay() {
    long long unused = 0;
    // Checked before anything shows: a replay of another game is refused whole.
    {
        ReplayFields probe{true, watched_.state};
        ReplayState(probe, unused);
    }
    if (watched_.result.size() != 3 || watched_.result[0] < std::numeric_limits<int16_t>::min() ||
        watched_.result[0] > std::numeric_limits<int16_t>::max() || watched_.mode != GameMode)
        throw ReplayError(kNotOurs);
    watchedBest_ = static_cast<int16_t>(watched_.result[0]);
    if (GameMode == 1)
        Game();
    else
        game2();
    // The round always ends on its results screen, which a click leaves by ending the program.
    QuitGame();
}

void Form1::RoundStarts(long long& lastFrame) {
    if (WatchingReplay) {
        if (watchedStarted_) throw ReplayError(kNotOurs);
        watchedStarted_ = true;
        ReplayFields io{true, watched_.state};
        ReplayState(io, lastFrame);
        player_->StartTape();
        return;
    }
    if (!Recorder) return;
    roundState_.clear();
    ReplayFields io{false, roundState_};
    ReplayState(io, lastFrame);
    Recorder->StartTape();
}

void Form1::KeepReplay(int16_t final, int16_t best) {
    if (WatchingReplay) {
        player_->EndTape();
        return;
    }
    if (!Recorder || !Recorder->Recording()) return;
    Replay replay;
    replay.mode = GameMode;
    replay.score = final;
    replay.state = std::move(roundState_);
    replay.result = {best, RoundLength, Level};
    replay.tape = Recorder->StopTape();
    // A replay that cannot be written costs only itself.
    try {
        const std::string data = PlayerDataFolder();
        KeepRoundReplay(ReplayFolder.empty() ? (data.empty() ? "" : data + "/replays") : ReplayFolder, replay);
    } catch (const std::exception&) {
    }
}

}  // namespace sg
