// The best-score reader on arbitrary "Save.dat" contents, for both modes
// and a few modes the game never asks for.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "results/best_score.h"

namespace {

// One scratch file for the whole run, removed at exit.
struct ScratchFile {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("sg-fuzz-save-" + std::to_string(std::random_device{}()) + ".dat"))
                           .string();
    ~ScratchFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

const std::string& SavePath() {
    static const ScratchFile file;
    return file.path;
}

int16_t Expected(const uint8_t* data, size_t size, int mode) {
    if (mode < 1) return 0;
    const size_t at = static_cast<size_t>(mode - 1) * sg::kRecordSize;
    if (at + 2 > size) return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(data[at] | (data[at + 1] << 8)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(SavePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) __builtin_trap();
    }
    for (int16_t mode : {int16_t{1}, int16_t{2}, int16_t{0}, int16_t{-1}, int16_t{3}, int16_t{32767}})
        if (sg::ReadBestScoreFile(SavePath(), mode) != Expected(data, size, mode)) __builtin_trap();
    return 0;
}
