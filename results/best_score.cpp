#include "results/best_score.h"

#include <vector>

#include "platform/errors.h"
#include "platform/safe_file.h"
#include "platform/system/data_folder.h"
#include "shell/form1.h"

namespace sg {

namespace {
// Far above the two records; a bigger file is not ours to rewrite.
constexpr size_t kLimit = 1u << 20;
}  // namespace

int16_t ReadBestScoreFile(const std::string& path, int16_t mode) {
    std::vector<uint8_t> bytes;
    switch (ReadSmallFile(path, bytes, kLimit)) {
        case FileRead::Missing:
            TouchFile(path);  // made empty at its first reading
            return 0;
        case FileRead::Unreadable:
            return 0;
        case FileRead::Read:
            break;
    }
    const size_t at = static_cast<size_t>(mode - 1) * kRecordSize;
    // A record at or past the end, or cut inside its two bytes, reads as 0.
    if (mode < 1 || at + 2 > bytes.size()) return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
}

void WriteBestScoreFile(const std::string& path, int16_t mode, int16_t value) {
    if (mode < 1) throw GameError("Enregistrement inconnu");
    const size_t at = static_cast<size_t>(mode - 1) * kRecordSize;
    UpdateSmallFile(path, kLimit, [&](std::vector<uint8_t>& bytes) {
        if (bytes.size() < at + 2) bytes.resize(at + 2, 0);
        const auto v = static_cast<uint16_t>(value);
        bytes[at] = static_cast<uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    });
}

std::string BestScorePath(const std::string& gameSave, const std::string& playerFolder) {
    if (CanReplaceFile(gameSave) || playerFolder.empty()) return gameSave;
    const std::string own = playerFolder + "/Save.dat";
    std::vector<uint8_t> old;
    if (ReadSmallFile(own, old, kLimit) == FileRead::Missing && MakeFolders(playerFolder) &&
        ReadSmallFile(gameSave, old, kLimit) == FileRead::Read) {
        // Another game may have made it meanwhile: the last write wins, either way whole.
        IgnoringFailure([&] { ReplaceFile(own, old); });
    }
    return own;
}

int16_t Form1::ReadBestScore(int16_t mode) {
    return ReadBestScoreFile(BestScorePath(InProgramFolder("\\Save.dat"), PlayerDataFolder()), mode);
}

void Form1::WriteBestScore(int16_t mode, int16_t value) {
    WriteBestScoreFile(BestScorePath(InProgramFolder("\\Save.dat"), PlayerDataFolder()), mode, value);
}

}  // namespace sg
