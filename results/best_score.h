#pragma once
// "Save.dat": one 128-byte record per game mode, a 16-bit little-endian
// best score at the start of each.
#include <cstdint>
#include <string>

namespace sg {

constexpr size_t kRecordSize = 128;

// The record of mode (1 or 2). A missing, short or unreadable file reads as 0.
int16_t ReadBestScoreFile(const std::string& path, int16_t mode);
// Writes the record of mode and keeps every other byte of the file. Raises
// GameError, leaving the old file as it was, when that cannot be done.
void WriteBestScoreFile(const std::string& path, int16_t mode, int16_t value);

// Where Save.dat is kept: gameSave (the one in the game's folder) when that
// file can be written or made there; otherwise in playerFolder, which a first
// use creates and seeds from gameSave when the player can read it. A system-
// wide install keeps each player's best scores this way.
std::string BestScorePath(const std::string& gameSave, const std::string& playerFolder);

}  // namespace sg
