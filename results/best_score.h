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

}  // namespace sg
