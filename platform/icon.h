#pragma once
#include <cstdint>
#include <vector>

namespace sg {
// The game's icon: a blue crosshair (a ring, a tick at each of its four sides
// and a small cross at its centre) on a transparent ground, size x size
// pixels, each 0xAARRGGBB, rows top to bottom.
std::vector<uint32_t> CrosshairIcon(int size);
}  // namespace sg
