#include "platform/icon.h"

#include <algorithm>
#include <cmath>

namespace sg {

std::vector<uint32_t> CrosshairIcon(int size) {
    std::vector<uint32_t> px(static_cast<size_t>(size) * size, 0);
    const double s = size / 32.0;  // drawn on a 32-pixel design grid
    const double c = (size - 1) / 2.0;
    const double ringR = 10.5 * s, ringW = 1.6 * s;
    const double tickIn = 7.0 * s, tickOut = 15.5 * s, tickW = 1.1 * s;
    const double crossLen = 3.0 * s, crossW = 0.9 * s;
    // Four samples per axis give smooth edges at every size.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double dx = x + (sx + 0.5) / 4 - 0.5 - c, dy = y + (sy + 0.5) / 4 - 0.5 - c;
                    const double r = std::hypot(dx, dy);
                    const double ax = std::abs(dx), ay = std::abs(dy);
                    bool on = std::abs(r - ringR) <= ringW / 2;
                    on = on || (ax <= tickW && ay >= tickIn && ay <= tickOut && ay >= ringR - ringW);
                    on = on || (ay <= tickW && ax >= tickIn && ax <= tickOut && ax >= ringR - ringW);
                    on = on || (ax <= crossW && ay <= crossLen) || (ay <= crossW && ax <= crossLen);
                    hits += on ? 1 : 0;
                }
            if (hits == 0) continue;
            const auto a = static_cast<uint32_t>(std::min(255, hits * 16));
            px[static_cast<size_t>(y) * size + x] = (a << 24) | 0x0000FFu | (0x30u << 8) | (0x20u << 16);
        }
    return px;
}

}  // namespace sg
