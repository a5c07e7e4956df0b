#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sg {
// The game's icon: a blue crosshair (a ring, a tick at each of its four sides
// and a small cross at its centre) edged in white, so that it shows on a dark
// panel as well as a light one, on a transparent ground; size x size pixels,
// each 0xAARRGGBB, rows top to bottom.
std::vector<uint32_t> CrosshairIcon(int size);
// The same drawing as a scalable SVG document.
std::string CrosshairSvg();
}  // namespace sg
