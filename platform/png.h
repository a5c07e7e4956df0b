#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sg {
// Writes 0xAARRGGBB pixels, rows top to bottom, as a PNG; false when the file cannot be written.
bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& argb);
}  // namespace sg
