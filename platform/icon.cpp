#include "platform/icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sg {
namespace {

// The drawing on a 32-unit design grid, centred on (16, 16).
constexpr double kRingR = 10.5, kRingW = 1.6;
constexpr double kTickIn = kRingR - kRingW, kTickOut = 15.5, kTickW = 1.1;
constexpr double kCrossLen = 3.0, kCrossW = 0.9;
// The light edge around every stroke; the ticks' outer ends stay inside the grid.
constexpr double kEdge = 0.75;
constexpr uint32_t kBlue = 0x2030FF, kLight = 0xFFFFFF;

// Whether the design-grid point (dx, dy) from the centre is on a stroke
// grown by grow on every side.
bool OnCrosshair(double dx, double dy, double grow) {
    const double r = std::hypot(dx, dy);
    const double ax = std::abs(dx), ay = std::abs(dy);
    const double tickOut = std::min(kTickOut + grow, 16.0);
    if (std::abs(r - kRingR) <= kRingW / 2 + grow) return true;
    if (ax <= kTickW + grow && ay >= kTickIn - grow && ay <= tickOut) return true;
    if (ay <= kTickW + grow && ax >= kTickIn - grow && ax <= tickOut) return true;
    return (ax <= kCrossW + grow && ay <= kCrossLen + grow) || (ay <= kCrossW + grow && ax <= kCrossLen + grow);
}

}  // namespace

std::vector<uint32_t> CrosshairIcon(int size) {
    std::vector<uint32_t> px(static_cast<size_t>(size) * size, 0);
    const double unit = 32.0 / size;
    // The edge is never thinner than a pixel, or small icons lose it.
    const double edge = std::max(kEdge, unit);
    // Four samples per axis give smooth edges at every size.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int ink = 0, light = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double dx = (x + (sx + 0.5) / 4) * unit - 16, dy = (y + (sy + 0.5) / 4) * unit - 16;
                    if (OnCrosshair(dx, dy, 0)) ++ink;
                    else if (OnCrosshair(dx, dy, edge)) ++light;
                }
            if (ink + light == 0) continue;
            // Blue over white: the colour is the two mixed by their cover.
            const double a = (ink + light) / 16.0, f = ink / static_cast<double>(ink + light);
            auto mix = [&](int shift) {
                const double b = (kBlue >> shift) & 0xFF, l = (kLight >> shift) & 0xFF;
                return static_cast<uint32_t>(std::lround(b * f + l * (1 - f))) << shift;
            };
            const auto alpha = static_cast<uint32_t>(std::lround(a * 255));
            px[static_cast<size_t>(y) * size + x] = (alpha << 24) | mix(16) | mix(8) | mix(0);
        }
    return px;
}

std::string CrosshairSvg() {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n";
    char buf[512];
    // The light layer is the blue one drawn thicker, underneath it.
    for (const auto& [colour, grow] : {std::pair{kLight, kEdge}, std::pair{kBlue, 0.0}}) {
        const double tickOut = std::min(kTickOut + grow, 16.0);
        std::snprintf(buf, sizeof buf,
                      "  <g fill=\"#%06X\" stroke=\"none\">\n"
                      "    <circle cx=\"16\" cy=\"16\" r=\"%.3f\" fill=\"none\" stroke=\"#%06X\" stroke-width=\"%.3f\"/>\n",
                      colour, kRingR, colour, kRingW + 2 * grow);
        out += buf;
        const double w = 2 * (kTickW + grow), len = tickOut - (kTickIn - grow);
        const double near = 16 + kTickIn - grow, far = 16 - tickOut;
        std::snprintf(buf, sizeof buf,
                      "    <rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\"/>\n"
                      "    <rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\"/>\n"
                      "    <rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\"/>\n"
                      "    <rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\"/>\n",
                      16 - w / 2, far, w, len, 16 - w / 2, near, w, len, far, 16 - w / 2, len, w, near, 16 - w / 2,
                      len, w);
        out += buf;
        const double cw = 2 * (kCrossW + grow), cl = 2 * (kCrossLen + grow);
        std::snprintf(buf, sizeof buf,
                      "    <rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\"/>\n"
                      "    <rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\"/>\n"
                      "  </g>\n",
                      16 - cw / 2, 16 - cl / 2, cw, cl, 16 - cl / 2, 16 - cw / 2, cl, cw);
        out += buf;
    }
    return out + "</svg>\n";
}

}  // namespace sg
