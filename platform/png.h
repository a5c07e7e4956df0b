#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sg {
// Writes 0xAARRGGBB pixels, rows top to bottom, as a PNG; false when the file cannot be written.
bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& argb);
// The same PNG file's bytes; empty when it cannot be compressed.
std::vector<uint8_t> EncodePng(int w, int h, const std::vector<uint32_t>& argb);
}  // namespace sg
