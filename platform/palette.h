#pragma once
// The game's one fixed 256-colour palette. Every 8-bit surface indexes it.
#include <array>
#include <cstdint>

namespace sg {

struct Rgb {
    uint8_t r, g, b;
};

// Indices 0..215: a 6x6x6 colour cube, index = 36*r + 6*g + b with levels
// 0, 51, 102, 153, 204, 255. Indices 216..255: forty greys between black
// and white. Black, pure green, pure blue and magenta are all exact.
const std::array<Rgb, 256>& Palette();

// Nearest palette index to an RGB colour (exact colours map to themselves).
uint8_t NearestIndex(Rgb c);

// Colour in the window system's 0x00BBGGRR order to a palette index.
uint8_t ColorToIndex(uint32_t bbggrr);

constexpr uint8_t CubeIndex(int r6, int g6, int b6) { return static_cast<uint8_t>(36 * r6 + 6 * g6 + b6); }
constexpr uint8_t kBlackIndex = CubeIndex(0, 0, 0);
constexpr uint8_t kMagentaIndex = CubeIndex(5, 0, 5);
constexpr uint8_t kGreenIndex = CubeIndex(0, 5, 0);
constexpr uint8_t kBlueIndex = CubeIndex(0, 0, 5);
constexpr uint8_t kWhiteIndex = CubeIndex(5, 5, 5);
constexpr uint8_t GreyIndex(int i) { return static_cast<uint8_t>(216 + i); }  // i in 0..39, darkest first

}  // namespace sg
