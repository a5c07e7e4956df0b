#pragma once
// "rounds.csv", the shooting log: one line for every round that reached its
// results screen, beside the player's other files, for the « Carnet de tir »
// screen and for any spreadsheet.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace sg {

constexpr char kLogHeader[] = "date,mode,level,length,points,hits,shots,final,seconds_left";
// The oldest rounds go past this many.
constexpr size_t kLogRounds = 10000;
// Far above 10,000 rounds; a bigger file is not ours to rewrite.
constexpr size_t kLogLimit = 4u << 20;
// A line longer than this is not one of ours: it is kept, never read.
constexpr size_t kLogLineLimit = 256;

struct LoggedRound {
    std::string date;  // ISO 8601, local time with its offset
    int16_t mode = 0;  // 1 grid, 2 scope
    int16_t level = 0, length = 0, points = 0;
    std::optional<int16_t> hits, shots;  // none in scope mode
    int16_t final = 0, secondsLeft = 0;
};

// "2027-01-03T12:00:00+01:00".
std::string IsoDate(const LocalTime& t);

// What a log file holds, as far as it can be read.
struct ShootingLog {
    std::vector<LoggedRound> rounds;  // in the file's order, oldest first
    size_t leftOut = 0;               // lines that are no round, kept in the file, left out here
    bool headerMissing = false;       // read in the columns' own order
    bool otherVersion = false;        // a header of other columns: ours read by name, or none at all
};

ShootingLog ParseShootingLog(std::string_view bytes);

// The round's line, in the columns of the log's header (ours when it has
// none), without its line end.
std::string LogLine(const LoggedRound& r, std::string_view header = kLogHeader);

// The log's bytes with the round added (a header first in a new or empty
// log), and the oldest rounds dropped past kLogRounds; every line that is
// no round stays as it was. Raises GameError for a log whose header has
// none of our columns: adding to it would make it neither.
void AddRound(std::vector<uint8_t>& bytes, const LoggedRound& r);

// Adds the rounds, oldest first, to the log at path under its folder's
// lock, the one Save.dat takes when it is kept there too, replacing the
// file whole, so a line is never half-written. Raises GameError, the log as it was, when it cannot (no
// file of ours, a full disk, a read-only folder), FileBusy when another
// game holds the lock past waitMs on clock (see RetryFor).
void AppendRounds(const std::string& path, const std::vector<LoggedRound>& rounds, int waitMs, Host* clock = nullptr);

// What the « Carnet de tir » screen shows.
struct Carnet {
    struct Best {
        int16_t final;
        std::string date;
    };
    std::array<std::array<std::optional<Best>, 3>, 5> grid{};  // [level - 1][15, 30, 45 s]
    std::array<std::optional<Best>, 5> scope{};                  // [level - 1]
    struct Point {
        int16_t mode, final;
    };
    std::vector<Point> last;  // the last 50 rounds, oldest first
    size_t leftOut = 0;
    bool headerMissing = false, otherVersion = false, unreadable = false;
};

constexpr size_t kChartRounds = 50;

Carnet MakeCarnet(const ShootingLog& log);
// Reads the log at path; a missing one is an empty carnet.
Carnet ReadCarnet(const std::string& path);

// Where the log is: in the player's data folder, which is made on need.
// Empty when the player has none.
std::string ShootingLogPath();

}  // namespace sg
