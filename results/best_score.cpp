#include "results/best_score.h"

#include <vector>

#include "platform/errors.h"
#include "platform/safe_file.h"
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

int16_t Form1::ReadBestScore(int16_t mode) { return ReadBestScoreFile(InProgramFolder("\\Save.dat"), mode); }

void Form1::WriteBestScore(int16_t mode, int16_t value) {
    WriteBestScoreFile(InProgramFolder("\\Save.dat"), mode, value);
}

}  // namespace sg
