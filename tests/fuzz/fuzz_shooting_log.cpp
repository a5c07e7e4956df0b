// The shooting log's reader and writer on arbitrary "rounds.csv" contents:
// no crash, every round read is one the game could have written, and adding
// a round keeps every byte that was there (or drops whole rounds only).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "results/shooting_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const sg::ShootingLog log = sg::ParseShootingLog(text);
    for (const auto& r : log.rounds)
        if ((r.mode != 1 && r.mode != 2) || r.level < 1 || r.level > 5 || r.date.size() != 25) __builtin_trap();
    const sg::Carnet carnet = sg::MakeCarnet(log);
    if (carnet.last.size() > sg::kChartRounds) __builtin_trap();

    sg::LoggedRound next;
    next.date = "2027-01-03T12:00:00+01:00";
    next.mode = 1;
    next.level = 3;
    next.length = 30;
    next.final = 77;
    std::vector<uint8_t> bytes(data, data + size);
    try {
        sg::AddRound(bytes, next);
    } catch (const sg::GameError&) {
        return 0;  // a header without our columns: left alone
    }
    const sg::ShootingLog after =
        sg::ParseShootingLog(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (after.rounds.empty() || after.rounds.back().final != 77) __builtin_trap();
    // Below the bound nothing goes; a log of blank lines alone starts again with a header.
    const bool blank = text.find_first_not_of("\r\n") == std::string_view::npos;
    const std::string_view kept(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (log.rounds.size() < sg::kLogRounds && !blank && kept.substr(0, size) != text) __builtin_trap();
    return 0;
}
