/*
 * Keeps the player's rounds as comma-separated lines and turns them into the best scores and the
 * chart's list. Scan is the one reader: it finds the columns from the header and sorts lines into
 * rounds, header and the rest, so showing and adding agree on what counts as a round. Writing goes
 * from LogRound through a queue in memory to AppendRounds, which edits the bytes inside one file
 * update. Reading goes from ReadCarnet through ParseShootingLog to MakeCarnet. Scan's results are
 * views into the bytes given, which must stay unchanged while they are used.
 */
#include "results/shooting_log.h"

#include <algorithm>
#include <cstdio>

#include "platform/errors.h"
#include "platform/safe_file.h"
#include "platform/system/data_folder.h"
#include "shell/form1.h"

namespace sg {

namespace {

constexpr std::array<std::string_view, 9> kColumns = {"date", "mode",  "level", "length",      "points",
                                                      "hits", "shots", "final", "seconds_left"};
// Indexes into kColumns and into the column positions Scan finds; the names and these values must
// keep the same order.
enum Column { kDate, kMode, kLevel, kLength, kPoints, kHits, kShots, kFinal, kSecondsLeft };

// Gives at least one field, even for an empty line, and keeps empty ones: "a,,b" makes three.
// Quotes have no special meaning. The fields are views into line.
std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> out;
    for (size_t from = 0;;) {
        const size_t comma = line.find(',', from);
        out.push_back(line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) return out;
        from = comma + 1;
    }
}

// At most five digits after an optional minus, so the sum cannot overflow before the range test.
// "-32768" is taken; "40000", "+5", " 5" and a lone "-" are refused.
std::optional<int16_t> Int16(std::string_view s) {
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty() || s.size() > 5) return std::nullopt;
    long v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (negative) v = -v;
    if (v < -32768 || v > 32767) return std::nullopt;
    return static_cast<int16_t>(v);
}

// Digits at [at, at + n) as a number, or -1.
int Digits(std::string_view s, size_t at, size_t n) {
    // Does not check the length of s: IsDate makes sure of its 25 characters first.
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

bool IsDate(std::string_view s) {
    // 2027-01-03T12:00:00+01:00
    if (s.size() != 25 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        (s[19] != '+' && s[19] != '-') || s[22] != ':')
        return false;
    // Digits gives -1 for anything but digits, which the lower bounds below then refuse.
    const int year = Digits(s, 0, 4), month = Digits(s, 5, 2), day = Digits(s, 8, 2), hour = Digits(s, 11, 2),
              minute = Digits(s, 14, 2), second = Digits(s, 17, 2), oh = Digits(s, 20, 2), om = Digits(s, 23, 2);
    // The day is not matched to its month, so 31 February passes. Second 60 allows for a leap
    // second.
    return year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour <= 23 &&
           minute >= 0 && minute <= 59 && second >= 0 && second <= 60 && oh >= 0 && oh <= 23 && om >= 0 && om <= 59;
}

// The log's lines, each read once: where it is, and the round it holds.
struct Scanned {
    struct Line {
        std::string_view raw;  // without its "\n"
        std::optional<LoggedRound> round;
        bool header = false;
    };
    std::vector<Line> lines;
    std::string_view header;  // empty: none
    bool ours = true;         // our columns can be found (by name, or in our order without a header)
    bool headerMissing = false, otherVersion = false;
};

// Takes a line only if it has exactly as many fields as the header, or nine without one. at says
// where each Column stands, so reordered or additional columns are no obstacle.
std::optional<LoggedRound> ParseRound(std::string_view line, const std::array<size_t, 9>& at, size_t fields) {
    if (line.size() > kLogLineLimit) return std::nullopt;
    const auto f = Split(line);
    if (f.size() != fields) return std::nullopt;
    LoggedRound r;
    r.date = std::string(f[at[kDate]]);
    if (!IsDate(r.date)) return std::nullopt;
    const std::string_view mode = f[at[kMode]];
    r.mode = mode == "grid" ? 1 : (mode == "scope" ? 2 : 0);
    const auto level = Int16(f[at[kLevel]]), length = Int16(f[at[kLength]]), points = Int16(f[at[kPoints]]),
               final = Int16(f[at[kFinal]]), left = Int16(f[at[kSecondsLeft]]);
    if (r.mode == 0 || !level || *level < 1 || *level > 5 || !length || !points || !final || !left)
        return std::nullopt;
    // Hits and shots may be empty, as in scope rounds, and then stay unset. Text that is there but
    // is no number refuses the whole line.
    for (const auto& [column, out] : {std::pair{kHits, &r.hits}, {kShots, &r.shots}}) {
        const std::string_view v = f[at[column]];
        if (v.empty()) continue;
        *out = Int16(v);
        if (!*out) return std::nullopt;
    }
    r.level = *level;
    r.length = *length;
    r.points = *points;
    r.final = *final;
    r.secondsLeft = *left;
    return r;
}

Scanned Scan(std::string_view bytes) {
    Scanned s;
    // A final newline starts no further line: "a\nb\n" gives two lines, as does "a\nb".
    for (size_t from = 0; from < bytes.size();) {
        const size_t end = bytes.find('\n', from);
        const size_t stop = end == std::string_view::npos ? bytes.size() : end;
        s.lines.push_back({bytes.substr(from, stop - from), std::nullopt, false});
        from = stop + 1;
    }
    // The order assumed when there is no header: each column at its own index.
    std::array<size_t, 9> at{0, 1, 2, 3, 4, 5, 6, 7, 8};
    size_t fields = kColumns.size();
    bool first = true;
    for (auto& line : s.lines) {
        std::string_view text = line.raw;
        // The carriage return is dropped for parsing alone; raw keeps it, so AddRound can write
        // the line back as it was.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (text.empty()) continue;
        if (first) {
            first = false;
            // A header names the date column; a round has a date there instead.
            const auto names = Split(text);
            if (std::find(names.begin(), names.end(), "date") != names.end()) {
                line.header = true;
                s.header = text;
                // Any difference from our header sets this, even a mere change of order; the
                // rounds are still read as long as all nine names are found.
                s.otherVersion = text != kLogHeader;
                // Room left for our values, which are longer than their names.
                if (text.size() > kLogLineLimit / 2) {
                    s.ours = false;
                    continue;
                }
                fields = names.size();
                for (size_t c = 0; c < kColumns.size(); ++c) {
                    // A missing name makes the file not ours, and no line of it is then read as a
                    // round. If a name appears twice, its first column is used.
                    const auto found = std::find(names.begin(), names.end(), kColumns[c]);
                    if (found == names.end()) s.ours = false;
                    else at[c] = static_cast<size_t>(found - names.begin());
                }
                continue;
            }
            s.headerMissing = true;
        }
        // Without a header, the first line comes here too and is read as a round.
        if (s.ours) line.round = ParseRound(text, at, fields);
    }
    return s;
}

bool Blank(std::string_view line) { return line.empty() || line == "\r"; }

}  // namespace

// The sign is set apart first, as / and % would otherwise give two negative parts: an offset of
// -210 minutes becomes "-03:30". For a four-digit year the result has the 25 characters IsDate
// asks for.
std::string IsoDate(const LocalTime& t) {
    const int offset = t.utcOffsetMinutes < 0 ? -t.utcOffsetMinutes : t.utcOffsetMinutes;
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return out;
}

ShootingLog ParseShootingLog(std::string_view bytes) {
    const Scanned s = Scan(bytes);
    ShootingLog log;
    log.headerMissing = s.headerMissing;
    log.otherVersion = s.otherVersion;
    for (const auto& line : s.lines) {
        // Lines that are neither round, header nor blank are counted, which gives the screen its
        // number of ignored lines.
        if (line.round) log.rounds.push_back(*line.round);
        else if (!line.header && !Blank(line.raw)) ++log.leftOut;
    }
    return log;
}

// Follows the header's own columns and leaves an unknown one empty: under "date,note,mode" a grid
// round ends in ",,grid". The field count thus matches the header's, as ParseRound requires.
std::string LogLine(const LoggedRound& r, std::string_view header) {
    const auto number = [](const std::optional<int16_t>& v) { return v ? std::to_string(*v) : std::string(); };
    std::string out;
    bool first = true;
    for (const std::string_view name : Split(header)) {
        if (!first) out += ',';
        first = false;
        if (name == "date") out += r.date;
        else if (name == "mode") out += r.mode == 1 ? "grid" : "scope";
        else if (name == "level") out += std::to_string(r.level);
        else if (name == "length") out += std::to_string(r.length);
        else if (name == "points") out += std::to_string(r.points);
        else if (name == "hits") out += number(r.hits);
        else if (name == "shots") out += number(r.shots);
        else if (name == "final") out += std::to_string(r.final);
        else if (name == "seconds_left") out += std::to_string(r.secondsLeft);
    }
    return out;
}

void AddRound(std::vector<uint8_t>& bytes, const LoggedRound& r) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const Scanned s = Scan(text);
    // Raised before bytes is touched, so a log with unknown columns is not altered.
    if (!s.ours) throw GameError("Carnet de tir d'une autre version");
    const std::string line = LogLine(r, s.header.empty() ? std::string_view(kLogHeader) : s.header) + "\n";
    const size_t rounds =
        static_cast<size_t>(std::count_if(s.lines.begin(), s.lines.end(), [](const auto& l) { return l.round; }));
    // A file of blank lines alone is replaced by our header and the round. This also means bytes
    // is not empty when back() is called below.
    const bool empty = std::all_of(s.lines.begin(), s.lines.end(), [](const auto& l) { return Blank(l.raw); });
    if (empty) {
        const std::string fresh = std::string(kLogHeader) + "\n" + line;
        bytes.assign(fresh.begin(), fresh.end());
        return;
    }
    if (rounds < kLogRounds) {
        // Without this, a last line lacking its newline would run into the new round and spoil
        // both.
        if (bytes.back() != '\n') bytes.push_back('\n');
        bytes.insert(bytes.end(), line.begin(), line.end());
        return;
    }
    // Full: the oldest rounds make room; every other line stays as it was.
    size_t drop = rounds + 1 - kLogRounds;
    std::string out;
    out.reserve(bytes.size() + line.size());
    // Skips rounds from the top of the file, where the oldest are. A log already two over the
    // limit loses three, so that it ends at the limit with the new round. The new text is built
    // apart because the lines are views into bytes.
    for (const auto& l : s.lines) {
        if (l.round && drop > 0) {
            --drop;
            continue;
        }
        out.append(l.raw);
        out += '\n';
    }
    out += line;
    bytes.assign(out.begin(), out.end());
}

void AppendRounds(const std::string& path, const std::vector<LoggedRound>& rounds, int waitMs, Host* clock) {
    UpdateSmallFile(
        path, kLogLimit,
        [&](std::vector<uint8_t>& bytes) {
            // The whole batch goes into one update. AddRound scans the bytes anew each time, so
            // rounds just added count towards the limit.
            for (const LoggedRound& r : rounds) AddRound(bytes, r);
        },
        "", waitMs, clock);
}

// Relies on the log being in order, oldest first: ties go to the earlier round and the chart takes
// the tail. Levels index the arrays unchecked, ParseRound having let through 1 to 5 only.
Carnet MakeCarnet(const ShootingLog& log) {
    Carnet c;
    c.leftOut = log.leftOut;
    c.headerMissing = log.headerMissing;
    c.otherVersion = log.otherVersion;
    const auto keep = [](std::optional<Carnet::Best>& best, const LoggedRound& r) {
        // The first to reach a score keeps it: its date is when it was made.
        if (!best || r.final > best->final) best = Carnet::Best{r.final, r.date};
    };
    for (const LoggedRound& r : log.rounds) {
        const auto level = static_cast<size_t>(r.level - 1);
        // Lengths 15, 30 and 45 go to columns 0, 1 and 2. A grid round of another length has no
        // cell, but still appears in the chart.
        if (r.mode == 1 && r.length % 15 == 0 && r.length >= 15 && r.length <= 45)
            keep(c.grid[level][static_cast<size_t>(r.length / 15 - 1)], r);
        else if (r.mode == 2)
            keep(c.scope[level], r);
    }
    // The comparison comes first because the unsigned subtraction would wrap when there are fewer
    // rounds than the chart holds.
    const size_t from = log.rounds.size() > kChartRounds ? log.rounds.size() - kChartRounds : 0;
    for (size_t i = from; i < log.rounds.size(); ++i) c.last.push_back({log.rounds[i].mode, log.rounds[i].final});
    return c;
}

// No folder or no file gives an empty carnet, not an unreadable one: the player simply has no
// rounds yet.
Carnet ReadCarnet(const std::string& path) {
    std::vector<uint8_t> bytes;
    const FileRead read = path.empty() ? FileRead::Missing : ReadSmallFile(path, bytes, kLogLimit);
    if (read == FileRead::Unreadable) {
        Carnet c;
        c.unreadable = true;
        return c;
    }
    return MakeCarnet(ParseShootingLog(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

std::string ShootingLogPath() {
    const std::string folder = PlayerDataFolder();
    if (folder.empty() || !MakeFolders(folder)) return "";
    // A link the player made is followed, as for Save.dat; anyone else's is not.
    return FollowOwnLinks(folder + "/rounds.csv");
}

// The round joins the queue before any writing is tried, so one that finds the file busy is not
// lost. Modes other than 1 and 2 leave no line.
void Form1::LogRound(int16_t final) {
    if (GameMode != 1 && GameMode != 2) return;
    LoggedRound r;
    r.date = IsoDate(host_.LocalNow());
    r.mode = GameMode;
    r.level = Level;
    r.length = RoundLength;
    r.points = Points;
    if (GameMode == 1) {
        r.hits = Hits;
        r.shots = Shots;
    }
    r.final = final;
    r.secondsLeft = TimeLeft;
    UnloggedRounds.push_back(r);
    // A game holding the log up for a whole session costs its oldest rounds only.
    if (UnloggedRounds.size() > kLogRounds) UnloggedRounds.erase(UnloggedRounds.begin());
    LogUnloggedRounds(kLockWaitMs);
}

// A busy file keeps the queue for RetryUnsavedBest or SaveBeforeExit. Any other GameError empties
// it, which ends the retries for those rounds. Both are passed on, so callers wrap the call in
// IgnoringFailure.
void Form1::LogUnloggedRounds(int waitMs) {
    if (UnloggedRounds.empty()) return;
    try {
        const std::string path = ShootingLogPath();
        if (path.empty()) throw GameError("Aucun dossier pour le carnet de tir");
        AppendRounds(path, UnloggedRounds, waitMs, &host_);
    } catch (const FileBusy&) {
        throw;  // kept, to be tried again
    } catch (const GameError&) {
        UnloggedRounds.clear();
        throw;
    }
    // Reached only once AppendRounds has returned; clearing sooner would lose rounds still waiting
    // on the lock.
    UnloggedRounds.clear();
}

}  // namespace sg
