/*
 * Builds the 256 colours once, on first use, and maps an RGB colour to an index by comparing it
 * with all of them. Answers are kept in a cache shared by every caller, so each distinct colour is
 * searched for once. ColorToIndex only reorders the bytes and takes the same path.
 */
#include "platform/palette.h"

#include <mutex>
#include <unordered_map>

namespace sg {

const std::array<Rgb, 256>& Palette() {
    static const std::array<Rgb, 256> pal = [] {
        std::array<Rgb, 256> p{};
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p[CubeIndex(r, g, b)] = {static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                                             static_cast<uint8_t>(b * 51)};
        for (int i = 0; i < 40; ++i) {
            // Adding 20 rounds the division by 41 to nearest: the greys run from 275 / 41 = 6 to
            // 10,220 / 41 = 249, so none repeats the cube's black or white.
            auto v = static_cast<uint8_t>((255 * (i + 1) + 20) / 41);
            p[GreyIndex(i)] = {v, v, v};
        }
        return p;
    }();
    return pal;
}

uint8_t NearestIndex(Rgb c) {
    // Pictures hold few distinct colours, so a cache makes loading cheap.
    static std::unordered_map<uint32_t, uint8_t> cache;
    static std::mutex m;
    const uint32_t key = (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    std::lock_guard<std::mutex> lock(m);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const auto& pal = Palette();
    int best = 0;
    long bestDist = -1;
    for (int i = 0; i < 256; ++i) {
        const long dr = long{pal[i].r} - c.r, dg = long{pal[i].g} - c.g, db = long{pal[i].b} - c.b;
        // Weighted towards green, as the eye is.
        const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // The strict comparison keeps the lowest index on a tie.
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    cache.emplace(key, static_cast<uint8_t>(best));
    return static_cast<uint8_t>(best);
}

uint8_t ColorToIndex(uint32_t bbggrr) {
    return NearestIndex({static_cast<uint8_t>(bbggrr & 0xFF), static_cast<uint8_t>((bbggrr >> 8) & 0xFF),
                         static_cast<uint8_t>((bbggrr >> 16) & 0xFF)});
}

}  // namespace sg
