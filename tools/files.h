#pragma once
// The file formats the generator writes. Each writer raises
// std::runtime_error naming the file when it cannot be written.
#include <cstdint>
#include <string>
#include <vector>

namespace art {

// An 8-bit BMP: the game's palette as its colour table, rows bottom-up.
void WriteBmp8(const std::string& path, const std::vector<uint8_t>& indices, int w, int h);
std::vector<uint8_t> EncodeBmp8(const std::vector<uint8_t>& indices, int w, int h);

// A PNG of 0xAARRGGBB pixels, rows top to bottom.
void WritePng(const std::string& path, const std::vector<uint32_t>& argb, int w, int h);

// A text file, written as it is.
void WriteText(const std::string& path, const std::string& text);

// A Windows icon holding one square picture per size (16 to 256), each
// stored as a PNG, as Windows has read them since Vista.
void WriteIco(const std::string& path, const std::vector<std::vector<uint32_t>>& pictures, const std::vector<int>& sizes);

// RIFF/WAVE PCM, 16-bit, stereo; samples interleaved left, right.
void WriteWav(const std::string& path, const std::vector<int16_t>& interleaved, int rate);

}  // namespace art
