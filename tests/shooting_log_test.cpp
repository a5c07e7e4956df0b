// The shooting log "rounds.csv": the line each results screen adds, the
// player's edits it keeps, its bound, and what the « Carnet de tir » takes from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "platform/safe_file.h"
#include "platform/system/data_folder.h"
#include "results/shooting_log.h"
#include "tests/fixtures.h"

using namespace sgtest;
namespace fs = std::filesystem;

namespace {

constexpr float kStart[] = {80, 560};

std::string LogPath() { return sg::PlayerDataFolder() + "/rounds.csv"; }

std::string ReadText(const std::string& path) {
    const auto b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

void WriteText(const std::string& path, const std::string& s) { WriteBytes(path, {s.begin(), s.end()}); }

// Runs the results screen of the round g's state holds, leaving it with
// Start at its first frame; gives the texts of that frame.
std::vector<sg::DrawnText> Results(Game& g) {
    std::vector<sg::DrawnText> first;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        if (first.empty()) {
            first = h.texts;
            h.ClickAtPoint(kStart[0], kStart[1]);
        }
    };
    g.host.StartLimit(10'000);
    g.f.fin();
    // The callback refers to the local vector, so it is taken off before the function returns; a
    // later frame would otherwise touch storage that is gone.
    g.host.onPresent = nullptr;
    return first;
}

void Grid(Game& g, int16_t level, int16_t length, int16_t points, int16_t shots, int16_t hits) {
    g.f.GameMode = 1;
    g.f.Level = level;
    g.f.RoundLength = length;
    g.f.Points = points;
    g.f.Shots = shots;
    g.f.Hits = hits;
    g.f.TimeLeft = 0;
    g.f.PhaseOver = true;
}

// Leaves Shots and Hits as an earlier Grid() set them. After a grid round with 40 shots and 36
// hits they still hold those numbers, yet the scope line is expected with both columns empty: the
// mode decides that, not the values.
void Scope(Game& g, int16_t level, int16_t points, int16_t timeLeft) {
    g.f.GameMode = 2;
    g.f.Level = level;
    // The length follows from the level: 42 - 6 * 4 = 18 for level 4, 12 for level 5. The cast is
    // needed because the sum is worked out in int.
    g.f.RoundLength = static_cast<int16_t>(42 - 6 * level);
    g.f.Points = points;
    g.f.TimeLeft = timeLeft;
    g.f.ScopeTargetX = -1;
}

bool Shows(const std::vector<sg::DrawnText>& texts, const std::string& s) {
    for (const auto& t : texts)
        if (t.text == s) return true;
    return false;
}

sg::LoggedRound Round(const std::string& date, int16_t mode, int16_t level, int16_t length, int16_t final) {
    sg::LoggedRound r;
    r.date = date;
    r.mode = mode;
    r.level = level;
    r.length = length;
    r.final = final;
    return r;
}

}  // namespace

TEST(ShootingLog, EachResultsScreenAddsItsRoundAtTheHostsDateBesideTheBestScore) {
    Game g;
    g.Boot();
    g.host.SetDate({2027, 1, 3, 9, 5, 7, 0, 60});
    Grid(g, 2, 30, 690, 40, 36);  // accuracy 90, final 207
    Results(g);
    // This date is earlier than the first round's, yet its line is expected second: the log runs
    // in the order of play, not sorted by date.
    g.host.SetDate({2026, 12, 31, 23, 59, 59, 0, -330});
    Scope(g, 4, 57, 3);  // final 231
    Results(g);
    Grid(g, 5, 15, 0, 0, 0);  // no shot: accuracy and final 0
    Results(g);
    EXPECT_EQ(ReadText(LogPath()),
              "date,mode,level,length,points,hits,shots,final,seconds_left\n"
              "2027-01-03T09:05:07+01:00,grid,2,30,690,36,40,207,0\n"
              "2026-12-31T23:59:59-05:30,scope,4,18,57,,,231,3\n"
              "2026-12-31T23:59:59-05:30,grid,5,15,0,0,0,0,0\n");
    // The last grid round ended at 0, so 207 also shows that a lower final leaves the mode's best
    // in place, and that the two modes keep theirs apart.
    EXPECT_EQ(sg::ReadBestScoreFile(g.folder / "Save.dat", 1), 207);
    EXPECT_EQ(sg::ReadBestScoreFile(g.folder / "Save.dat", 2), 231);
}

TEST(ShootingLog, ALogThatIsNoFileOfOursCostsItsLineNeverTheBestScoreOrTheScreen) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    } const cases[] = {
        {"a folder", [](const std::string& p) { fs::create_directory(FsPath(p)); }},
        {"over its size",
         [](const std::string& p) { WriteText(p, std::string(sg::kLogHeader) + "\n" + std::string(sg::kLogLimit, 'x')); }},
        {"another version's columns", [](const std::string& p) { WriteText(p, "date,score\n2027-01-01,12\n"); }},
    };
    // The oversize log is the header, a line end and kLogLimit more bytes, so it passes the limit
    // by the header's length plus one.
    for (const Case& c : cases) {
        Game g;
        g.Boot();
        ASSERT_TRUE(sg::MakeFolders(sg::PlayerDataFolder()));
        c.make(LogPath());
        const auto before = fs::is_directory(FsPath(LogPath())) ? std::string("folder") : ReadText(LogPath());
        Scope(g, 4, 57, 3);
        const auto texts = Results(g);
        EXPECT_TRUE(Shows(texts, "Meilleur score : 231")) << c.what;
        EXPECT_EQ(sg::ReadBestScoreFile(g.folder / "Save.dat", 2), 231) << c.what;
        const auto after = fs::is_directory(FsPath(LogPath())) ? std::string("folder") : ReadText(LogPath());
        // Compared inside EXPECT_TRUE so that a mismatch does not print both logs, one of which is
        // longer than kLogLimit bytes.
        EXPECT_TRUE(after == before) << c.what;
        EXPECT_TRUE(g.host.errors.empty()) << c.what;
    }
}

namespace {

// Another game writing the log: it holds the log's lock until let go, at a
// time on the game's clock, which the game's waits move on.
struct LogHolder {
    LogHolder(sg::HeadlessHost& game, const std::string& path) : host(game), lock(std::in_place, path, 0) {
        EXPECT_EQ(lock->state(), sg::FileLock::State::Held);
        host.onWait = [this](sg::HeadlessHost&) { Look(); };
    }
    ~LogHolder() { host.onWait = nullptr; }
    // onWait holds this object's address, so a copy would leave the callback looking at the first
    // one. Deleting the copies also takes the moves away, which is why the test builds the holder
    // in place inside its optional.
    LogHolder(const LogHolder&) = delete;
    LogHolder& operator=(const LogHolder&) = delete;
    void LetGoIn(uint64_t ms) {
        // The earliest time asked for wins, so a second call cannot put the release off. With 0
        // the Look() below frees the lock at once, without needing the game to wait.
        letGoAt = std::min(letGoAt, host.now + ms);
        Look();
    }
    void Look() {
        if (lock && host.now >= letGoAt) lock.reset();
    }
    sg::HeadlessHost& host;
    std::optional<sg::FileLock> lock;
    uint64_t letGoAt = std::numeric_limits<uint64_t>::max();
};

}  // namespace

// In all three cases the lock is held when the round ends. StayUntilWritten frees it on the first
// frame and stays on the screen until the line appears; LeaveThenQuit leaves the screen with the
// lock still held and frees it during the quit; LeaveThenPlayAgain frees it between two rounds, so
// the new line has to come after the pending one.
TEST(ShootingLog, ARoundAnotherGameHoldsTheLogUpForIsWrittenOnceItLetsGoNeverLost) {
    enum Leave { StayUntilWritten, LeaveThenQuit, LeaveThenPlayAgain };
    const std::string line = "2027-01-03T12:00:00+01:00,scope,4,18,57,,,231,3\n";
    for (const Leave leave : {StayUntilWritten, LeaveThenQuit, LeaveThenPlayAgain}) {
        Game g;
        g.Boot();
        ASSERT_TRUE(sg::MakeFolders(sg::PlayerDataFolder()));
        std::optional<LogHolder> other(std::in_place, g.host, LogPath());
        g.host.SetDate({2027, 1, 3, 12, 0, 0, 0, 60});
        Scope(g, 4, 57, 3);
        int frames = 0;
        // Held past the round's own wait: the first frame comes after it gave up.
        g.host.onPresent = [&](sg::HeadlessHost& h) {
            ++frames;
            if (leave != StayUntilWritten) {
                if (frames == 1) h.ClickAtPoint(kStart[0], kStart[1]);
                return;
            }
            if (frames == 1) other->LetGoIn(0);
            // The 5000 frames are a way out: if the line never comes, Start is still clicked and
            // the comparison at the end reports what the log lacks.
            if ((fs::exists(FsPath(LogPath())) && ReadText(LogPath()).ends_with(line)) || frames > 5000)
                h.ClickAtPoint(kStart[0], kStart[1]);
        };
        g.host.StartLimit(600'000);
        g.f.fin();
        g.host.onPresent = nullptr;
        EXPECT_EQ(sg::ReadBestScoreFile(g.folder / "Save.dat", 2), 231) << leave;
        std::string want = std::string(sg::kLogHeader) + "\n" + line;
        if (leave == LeaveThenQuit) {
            EXPECT_FALSE(fs::exists(FsPath(LogPath()))) << "written while held";
            // The quit waits for the other game a while longer.
            other->LetGoIn(300);
            // The release is due 300 ms on by the game's clock, so it comes from the quit's own
            // waits: each calls Look(), which frees the lock once the time is reached. ProgramEnd
            // is how the quit leaves the game.
            EXPECT_THROW(g.f.QuitGame(), sg::ProgramEnd);
        } else if (leave == LeaveThenPlayAgain) {
            other.reset();
            g.host.SetDate({2027, 1, 3, 12, 5, 0, 0, 60});
            Grid(g, 2, 30, 690, 40, 36);
            Results(g);
            want += "2027-01-03T12:05:00+01:00,grid,2,30,690,36,40,207,0\n";  // after the one held up
        }
        other.reset();
        EXPECT_EQ(ReadText(LogPath()), want) << leave;
    }
}

TEST(ShootingLog, LinesThePlayerEditedAreKeptAndLeftOutOfTheScreen) {
    const std::string ok = "2027-01-03T12:00:00+01:00,grid,3,45,500,30,40,250,0";
    struct Case {
        const char* what;
        std::string log;
        // Rounds read and lines passed over; blank lines count as neither. In the garbage case the
        // six left out are "bonjour", month 13, level 6, the quoted mode, the line with stray
        // bytes and the final of 99999, which an int16_t cannot hold.
        size_t rounds, leftOut;
        bool headerMissing, otherVersion;
        std::string added;  // what AddRound puts after the old bytes
    } const cases[] = {
        {"ours", std::string(sg::kLogHeader) + "\n" + ok + "\n", 1, 0, false, false, ""},
        {"a spreadsheet's line ends", std::string(sg::kLogHeader) + "\r\n" + ok + "\r\n", 1, 0, false, false, ""},
        {"no line end at the end", std::string(sg::kLogHeader) + "\n" + ok, 1, 0, false, false, "\n"},
        {"garbage, a bad date, level 6, a quoted field, non-UTF-8 bytes, blank lines",
         std::string(sg::kLogHeader) + "\nbonjour\n\n" + "2027-13-03T12:00:00+01:00,grid,3,45,500,30,40,250,0\n" +
             "2027-01-03T12:00:00+01:00,grid,6,45,500,30,40,250,0\n" +
             "2027-01-03T12:00:00+01:00,\"grid\",3,45,500,30,40,250,0\n" + ok + "\xff\xfe\n" + ok + "\n" +
             "2027-01-03T12:00:00+01:00,grid,3,45,500,30,40,99999,0\n",
         1, 6, false, false, ""},
        {"an enormous line", std::string(sg::kLogHeader) + "\n" + ok + std::string(100000, '0') + "\n" + ok + "\n", 1,
         1, false, false, ""},
        {"no header", ok + "\n" + ok + "\n", 2, 0, true, false, ""},
        {"a later version's extra column, its columns in another order",
         "final,date,mode,level,length,points,hits,shots,seconds_left,replay\n"
         "250,2027-01-03T12:00:00+01:00,grid,3,45,500,30,40,0,r1.bin\n",
         1, 0, false, true, ""},
    };
    sg::LoggedRound next = Round("2027-01-04T08:00:00+01:00", 2, 5, 12, 480);
    next.points = 96;
    next.secondsLeft = 0;
    for (const Case& c : cases) {
        const sg::ShootingLog log = sg::ParseShootingLog(c.log);
        EXPECT_EQ(log.rounds.size(), c.rounds) << c.what;
        EXPECT_EQ(log.leftOut, c.leftOut) << c.what;
        EXPECT_EQ(log.headerMissing, c.headerMissing) << c.what;
        EXPECT_EQ(log.otherVersion, c.otherVersion) << c.what;
        if (!log.rounds.empty()) {
            // The good lines of every case carry 250. In the reordered log that number stands
            // first, so this also shows that columns are found by name and not by place.
            EXPECT_EQ(log.rounds.back().final, 250) << c.what;
        }
        // Adding a round keeps every byte before it.
        std::vector<uint8_t> bytes(c.log.begin(), c.log.end());
        sg::AddRound(bytes, next);
        const std::string after(bytes.begin(), bytes.end());
        // ASSERT, because the substr() from c.log.size() below throws when the result is shorter
        // than the log it started from.
        ASSERT_EQ(after.substr(0, c.log.size()), c.log) << c.what;
        // Under the other header the line follows that header's order, final first, and leaves the
        // extra replay column empty, hence the comma at its end.
        const std::string line = c.otherVersion ? "480,2027-01-04T08:00:00+01:00,scope,5,12,96,,,0,\n"
                                                : "2027-01-04T08:00:00+01:00,scope,5,12,96,,,480,0\n";
        EXPECT_EQ(after.substr(c.log.size()), c.added + line) << c.what;
        EXPECT_EQ(sg::ParseShootingLog(after).rounds.size(), c.rounds + 1) << c.what;
    }
}

TEST(ShootingLog, PastTenThousandRoundsTheOldestGoAndEveryOtherLineStays) {
    std::ostringstream log;
    log << sg::kLogHeader << "\n";
    for (size_t i = 0; i < sg::kLogRounds; ++i) {
        // Below 30000 the modulo changes nothing, so a round's final is its place in the log; it
        // also keeps the number within an int16_t.
        log << "2027-01-03T12:00:00+01:00,scope,1,36," << i % 100 << ",,," << i % 30000 << ",0\n";
        if (i == 0) log << "une note du joueur\n";
    }
    const std::string text = log.str();
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // Each call goes one over the bound and drops one round: first the one with final 0, then the
    // one with final 1. The player's note between them does not count as a round and stays.
    sg::AddRound(bytes, Round("2027-02-01T00:00:00+01:00", 1, 1, 15, -5));
    sg::AddRound(bytes, Round("2027-02-01T00:00:01+01:00", 1, 1, 15, -6));
    const sg::ShootingLog after = sg::ParseShootingLog(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(after.rounds.size(), sg::kLogRounds);
    EXPECT_EQ(after.rounds.front().final, 2);  // rounds 0 and 1 went
    EXPECT_EQ(after.rounds.back().final, -6);
    EXPECT_EQ(after.leftOut, 1u);
    const std::string kept(bytes.begin(), bytes.end());
    // 20 is the note's 18 characters and the line ends on both sides of it. With round 0 gone, the
    // note follows the header directly.
    EXPECT_EQ(kept.substr(0, std::string(sg::kLogHeader).size() + 20),
              std::string(sg::kLogHeader) + "\nune note du joueur\n");
}

TEST(ShootingLog, TheCarnetKeepsTheFirstBestOfEverySettingAndTheLastFiftyRounds) {
    sg::ShootingLog log;
    log.rounds = {
        Round("2027-01-01T10:00:00+01:00", 1, 3, 30, 120), Round("2027-01-02T10:00:00+01:00", 1, 3, 30, 150),
        Round("2027-01-03T10:00:00+01:00", 1, 3, 30, 150),  // a tie: the first date stays
        Round("2027-01-03T11:00:00+01:00", 1, 3, 45, -20),  // a negative best is still the best
        Round("2027-01-03T12:00:00+01:00", 1, 1, 20, 999),  // a length the game has no column for
        Round("2027-01-04T10:00:00+01:00", 2, 5, 12, 480), Round("2027-01-05T10:00:00+01:00", 2, 5, 12, 470),
    };
    for (int i = 0; i < 60; ++i) log.rounds.push_back(Round("2027-02-01T10:00:00+01:00", 2, 1, 36, int16_t(i)));
    log.leftOut = 2;
    const sg::Carnet c = sg::MakeCarnet(log);
    // The first index is the level less one; the second is the length's column, where 30 gives 1
    // and 45 gives 2.
    ASSERT_TRUE(c.grid[2][1]);
    EXPECT_EQ(c.grid[2][1]->final, 150);
    EXPECT_EQ(c.grid[2][1]->date, "2027-01-02T10:00:00+01:00");
    ASSERT_TRUE(c.grid[2][2]);
    EXPECT_EQ(c.grid[2][2]->final, -20);
    EXPECT_FALSE(c.grid[0][0]);
    EXPECT_EQ(c.scope[4]->final, 480);
    EXPECT_EQ(c.scope[0]->final, 59);
    ASSERT_EQ(c.last.size(), sg::kChartRounds);
    EXPECT_EQ(c.last.front().final, 10);
    EXPECT_EQ(c.last.back().final, 59);
    EXPECT_EQ(c.leftOut, 2u);
}
