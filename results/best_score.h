#pragma once
// "Save.dat": one 128-byte record per game mode, a 16-bit little-endian
// best score at the start of each.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/safe_file.h"

namespace sg {

constexpr size_t kRecordSize = 128;

// A best score for each mode (1 and 2, at 0 and 1), or none.
using BestScores = std::array<std::optional<int16_t>, 2>;

// The record of mode (1 or 2). A missing, short or unreadable file reads as 0.
int16_t ReadBestScoreFile(const std::string& path, int16_t mode);

// Reads the file (or, while it is missing, seed), and puts each best given
// into its mode's record unless the record holds a greater one, all under
// the one lock, keeping every other byte (a record the file ended inside,
// once the file grows past it, keeps the 0 it read). Afterwards bests holds what the
// records keep. Raises GameError, the file as it was, when that cannot be
// done, another game holding the file longer than waitMs (on clock, see
// RetryFor) included.
void KeepBestScores(const std::string& path, const std::string& seed, BestScores& bests, int waitMs = kLockWaitMs,
                    Host* clock = nullptr);

// Where the best scores are read from and saved to.
struct SavePlace {
    std::string read;   // whose records are shown; empty: none
    std::string write;  // what a save replaces; empty: nowhere
    std::string seed;   // what the first save starts from while write is missing
};

// gameSave (the game folder's) when the player may replace it or make it
// there; otherwise the Save.dat in playerFolder, made on first need, which
// starts from gameSave: until it exists, gameSave is the one shown, and it
// still is when the player has no folder of their own. A system-wide
// install keeps each player's best scores this way. A Save.dat that is a
// link the player made is followed; anyone else's is not. One that is no
// file of the game's (a folder, a pipe, a device, over 1 MiB) is never
// opened: its folder counts as one that takes no Save.dat.
SavePlace BestScorePlace(const std::string& gameSave, const std::string& playerFolder);

}  // namespace sg
