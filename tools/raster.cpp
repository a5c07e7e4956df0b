/*
 * Paints antialiased shapes into a floating-point canvas and turns the result into palette
 * indices. Shapes are closures giving a signed distance; Paint samples them at pixel centres,
 * converts distance to coverage and hands colour and coverage to Canvas::Put, which decides
 * whether a see-through pixel becomes solid. Noise and Rng depend only on their arguments and
 * seeds, so a picture comes out the same each time. ToIndices belongs after any resampling or
 * blurring, because those average colours and indices can't be averaged.
 */
#include "tools/raster.h"

#include <algorithm>
#include <cmath>

#include "platform/palette.h"

namespace art {

Col Mix(Col a, Col b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Col Scale(Col c, float k) {
    auto f = [k](float v) { return std::clamp(v * k, 0.f, 255.f); };
    return {f(c.r), f(c.g), f(c.b)};
}

// The weights add up to 1, so a grey keeps its brightness: (100, 200, 50) gives 30 + 110 + 7.5 =
// 147.5.
Col Desaturate(Col c, float t) {
    const float y = 0.3f * c.r + 0.55f * c.g + 0.15f * c.b;
    return Mix(c, {y, y, y}, t);
}

Canvas::Canvas(int w, int h, Col fill) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, fill) {}

Canvas Canvas::Keyed(int w, int h) {
    Canvas c(w, h, {});
    c.keyed_ = true;
    c.clear_.assign(static_cast<size_t>(w) * h, 1);
    return c;
}

// Pixels outside the canvas are dropped, so shapes may hang over the edge. A see-through pixel has
// no colour to blend with: coverage 0.4 leaves it clear, 0.6 makes it solid in the full colour.
// Once it is solid, later calls blend into it as usual.
void Canvas::Put(int x, int y, Col c, float a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0.f) return;
    const size_t i = Idx(x, y);
    if (keyed_ && clear_[i]) {
        if (a < 0.5f) return;
        clear_[i] = 0;
        px_[i] = c;
        return;
    }
    px_[i] = a >= 1.f ? c : Mix(px_[i], c, a);
}

void Canvas::MakeClear(int x, int y) {
    if (keyed_ && x >= 0 && y >= 0 && x < w_ && y < h_) clear_[Idx(x, y)] = 1;
}

void Canvas::Fill(Box b, Col c) {
    for (int y = std::max(0, b.y0); y < std::min(h_, b.y1); ++y)
        for (int x = std::max(0, b.x0); x < std::min(w_, b.x1); ++x) Put(x, y, c);
}

void Canvas::Draw(const Canvas& src, int x0, int y0) {
    for (int y = 0; y < src.H(); ++y)
        for (int x = 0; x < src.W(); ++x)
            if (!src.Clear(x, y)) Put(x0 + x, y0 + y, src.Get(x, y));
}

Sdf Circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Sdf Ring(float cx, float cy, float r, float hw) {
    return [=](float x, float y) { return std::abs(std::hypot(x - cx, y - cy) - r) - hw; };
}

Sdf Rect(float x0, float y0, float x1, float y1, float rad) {
    // The half extents shrink by rad and the final subtraction adds it back, which rounds the
    // corners. For Rect(0, 0, 10, 6, 1) the point (12, 3) has dx = 7 - 4 = 3 and dy = -2, so the
    // distance is 3 - 1 = 2.
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2 - rad, hy = (y1 - y0) / 2 - rad;
    return [=](float x, float y) {
        const float dx = std::abs(x - cx) - hx, dy = std::abs(y - cy) - hy;
        const float out = std::hypot(std::max(dx, 0.f), std::max(dy, 0.f));
        return out + std::min(std::max(dx, dy), 0.f) - rad;
    };
}

Sdf Segment(float ax, float ay, float bx, float by, float hw) {
    return [=](float x, float y) {
        const float px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
        const float len2 = vx * vx + vy * vy;
        // Clamping t to the ends gives rounded caps; a segment of zero length becomes a dot
        // instead of dividing by zero.
        const float t = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.f, 1.f) : 0.f;
        return std::hypot(px - vx * t, py - vy * t) - hw;
    };
}

Sdf Ellipse(float cx, float cy, float rx, float ry) {
    // Not exact, but close enough near the outline for antialiasing.
    return [=](float x, float y) {
        const float nx = (x - cx) / rx, ny = (y - cy) / ry;
        const float k = std::hypot(nx, ny);
        const float gx = nx / rx, gy = ny / ry;
        const float g = std::hypot(gx, gy);
        // Divides the implicit value by its gradient to get pixels: with rx 10 and ry 5, the point
        // 12 to the right of the centre gives 0.2 * 1.2 / 0.12 = 2. At the centre the gradient
        // vanishes, so the smaller radius stands in.
        return g > 0 ? (k - 1) * k / g : -std::min(rx, ry);
    };
}

Sdf Polygon(std::vector<std::pair<float, float>> pts) {
    return [pts = std::move(pts)](float x, float y) {
        float d = 1e9f;
        bool inside = false;
        const size_t n = pts.size();
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const auto [xi, yi] = pts[i];
            const auto [xj, yj] = pts[j];
            const float vx = xj - xi, vy = yj - yi, px = x - xi, py = y - yi;
            const float len2 = vx * vx + vy * vy;
            const float t = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.f, 1.f) : 0.f;
            d = std::min(d, std::hypot(px - vx * t, py - vy * t));
            // Even-odd crossing test towards the right, so winding order doesn't matter. The first
            // condition is false for level edges, which keeps yj - yi from being zero, and its
            // half-open comparison stops an outline passing through a corner from being counted
            // twice.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
        }
        return inside ? -d : d;
    };
}

Sdf Union(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}
Sdf Subtract(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}
Sdf Intersect(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

Sdf Expand(Sdf a, float r) {
    return [=](float x, float y) { return a(x, y) - r; };
}

void Paint(Canvas& c, Box b, const Sdf& shape, const Shader& shade, float opacity) {
    for (int y = std::max(0, b.y0); y < std::min(c.H(), b.y1); ++y)
        for (int x = std::max(0, b.x0); x < std::min(c.W(), b.x1); ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            // Distance becomes coverage over one pixel: an edge through the centre gives 0.5, one
            // 0.2 short of it gives 0.3. This needs distances in canvas pixels, so a shape defined
            // in other units must scale its result too.
            const float a = std::clamp(0.5f - shape(fx, fy), 0.f, 1.f) * opacity;
            if (a > 0) c.Put(x, y, shade(fx, fy), a);
        }
}

void Paint(Canvas& c, Box b, const Sdf& shape, Col colour, float opacity) {
    Paint(
        c, b, shape, [colour](float, float) { return colour; }, opacity);
}

void Shade(Canvas& c, Box b, const Shader& shade) {
    for (int y = std::max(0, b.y0); y < std::min(c.H(), b.y1); ++y)
        for (int x = std::max(0, b.x0); x < std::min(c.W(), b.x1); ++x) c.Put(x, y, shade(x + 0.5f, y + 0.5f));
}

void Bevel(Canvas& c, Box b, int width, Col light, Col dark, bool sunken) {
    if (sunken) std::swap(light, dark);
    for (int i = 0; i < width; ++i) {
        const int x0 = b.x0 + i, y0 = b.y0 + i, x1 = b.x1 - 1 - i, y1 = b.y1 - 1 - i;
        // The outer rings are the strongest, fading towards the face.
        const float k = 1.f - 0.35f * float(i) / std::max(1, width - 1);
        for (int x = x0; x <= x1; ++x) {
            c.Put(x, y0, light, k);
            c.Put(x, y1, dark, k);
        }
        // Starts and stops one short of the horizontal runs, so the corners aren't blended twice
        // on the inner rings, where k is below 1.
        for (int y = y0 + 1; y < y1; ++y) {
            c.Put(x0, y, light, k);
            c.Put(x1, y, dark, k);
        }
    }
}

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float Noise(float x, float y, uint32_t seed) {
    // floor, not a cast, so negative coordinates keep their fraction in 0..1: -0.25 lies in cell
    // -1 at 0.75. The lattice values come from Hash, and the smoothed fractions hide the cell
    // borders.
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float tx = x - fx, ty = y - fy;
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    auto v = [&](int i, int j) {
        return float(Hash(static_cast<uint32_t>(ix + i), static_cast<uint32_t>(iy + j), seed) & 0xFFFF) / 65535.f;
    };
    const float a = v(0, 0) + (v(1, 0) - v(0, 0)) * sx;
    const float b = v(0, 1) + (v(1, 1) - v(0, 1)) * sx;
    return a + (b - a) * sy;
}

float Fbm(float x, float y, uint32_t seed, int octaves) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Noise(x, y, seed + static_cast<uint32_t>(i) * 101u);
        norm += amp;
        x = x * 2.03f + 17.1f;
        y = y * 2.03f + 9.7f;
        amp *= 0.5f;
    }
    // Dividing by the summed weights (0.9375 for four octaves) keeps the result in 0..1. octaves
    // must be at least 1, or this is 0 / 0.
    return sum / norm;
}

uint32_t Rng::Next() {
    // xorshift64*, fixed seed: the same scatter at every build.
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return static_cast<uint32_t>((s_ * 0x2545F4914F6CDD1Dull) >> 32);
}

float Rng::Uniform(float lo, float hi) { return lo + (hi - lo) * float(Next() >> 8) / 16777216.f; }

namespace {

// 8 x 8 Bayer thresholds, in 0..1.
float Threshold(int x, int y) {
    static const int m[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    // Adding half a step keeps the thresholds strictly between 0 and 1, so a value lying exactly
    // on a palette step isn't dithered.
    return (float(m[y & 7][x & 7]) + 0.5f) / 64.f;
}

// The grey ramp of the palette, black and white included, lightest last.
struct GreyRamp {
    std::vector<std::pair<float, uint8_t>> steps;
    GreyRamp() {
        const auto& pal = sg::Palette();
        steps.emplace_back(0.f, sg::kBlackIndex);
        for (int i = 0; i < 40; ++i) steps.emplace_back(float(pal[sg::GreyIndex(i)].r), sg::GreyIndex(i));
        steps.emplace_back(255.f, sg::kWhiteIndex);
    }
};

// Finds the pair of ramp steps around v, which needs the steps in ascending order, then picks the
// upper one where v's fraction between them exceeds the threshold. The search stops at the last
// pair, so i + 1 stays valid even at 255.
uint8_t DitherGrey(float v, float t) {
    static const GreyRamp ramp;
    const auto& s = ramp.steps;
    v = std::clamp(v, 0.f, 255.f);
    size_t i = 0;
    while (i + 2 < s.size() && s[i + 1].first <= v) ++i;
    const float lo = s[i].first, hi = s[i + 1].first;
    const float f = hi > lo ? (v - lo) / (hi - lo) : 0.f;
    return f > t ? s[i + 1].second : s[i].second;
}

int DitherLevel(float v, float t) {
    const float q = std::clamp(v, 0.f, 255.f) / 51.f;
    // The cap at 4 leaves room for the step up: 255 gives q = 5, lo = 4 and a remainder of 1,
    // which beats each threshold. 120 gives q = 2.35, so 23 of every 64 pixels take level 3 and
    // the rest level 2.
    const int lo = std::min(4, static_cast<int>(q));
    return lo + ((q - float(lo)) > t ? 1 : 0);
}

}  // namespace

std::vector<uint8_t> ToIndices(const Canvas& c) {
    std::vector<uint8_t> out(static_cast<size_t>(c.W()) * c.H());
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x) {
            uint8_t& o = out[static_cast<size_t>(y) * c.W() + x];
            if (c.Clear(x, y)) {
                o = sg::kMagentaIndex;
                continue;
            }
            const Col p = c.Get(x, y);
            const float t = Threshold(x, y);
            const float hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
            // Near-greys use the finer grey ramp; colours the cube.
            if (hi - lo < 7.f) {
                o = DitherGrey((p.r + p.g + p.b) / 3.f, t);
                continue;
            }
            const int r = DitherLevel(p.r, t), g = DitherLevel(p.g, t);
            int b = DitherLevel(p.b, t);
            if (r == 5 && g == 0 && b == 5) b = 4;  // magenta is reserved for the key
            o = sg::CubeIndex(r, g, b);
        }
    return out;
}

Canvas FromIndices(const std::vector<uint8_t>& idx, int w, int h) {
    Canvas c(w, h, {});
    const auto& pal = sg::Palette();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = pal[idx[static_cast<size_t>(y) * w + x]];
            c.Set(x, y, Rgb(p.r, p.g, p.b));
        }
    return c;
}

Canvas Shrink(const Canvas& c, int f) {
    // Integer division drops leftover columns and rows: 103 wide by 4 gives 25. The result isn't
    // keyed, even when the source is.
    Canvas out(c.W() / f, c.H() / f, {});
    const float n = float(f * f);
    for (int y = 0; y < out.H(); ++y)
        for (int x = 0; x < out.W(); ++x) {
            Col s{};
            for (int j = 0; j < f; ++j)
                for (int i = 0; i < f; ++i) s = s + c.Get(x * f + i, y * f + j);
            out.Set(x, y, s * (1.f / n));
        }
    return out;
}

namespace {
Col Bilinear(const Canvas& c, float x, float y) {
    x = std::clamp(x - 0.5f, 0.f, float(c.W() - 1));
    y = std::clamp(y - 0.5f, 0.f, float(c.H() - 1));
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, c.W() - 1), y1 = std::min(y0 + 1, c.H() - 1);
    const float tx = x - float(x0), ty = y - float(y0);
    return Mix(Mix(c.Get(x0, y0), c.Get(x1, y0), tx), Mix(c.Get(x0, y1), c.Get(x1, y1), tx), ty);
}
}  // namespace

Canvas Resample(const Canvas& src, float sx0, float sy0, float scale, int w, int h) {
    Canvas out(w, h, {});
    // Enough samples per output pixel that shrinking doesn't skip detail: from a whole offset,
    // scale 3 takes 3 x 3 samples that land on pixel centres; scale 1.36 takes 2 x 2.
    const int taps = std::max(1, static_cast<int>(std::ceil(scale)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Col s{};
            for (int j = 0; j < taps; ++j)
                for (int i = 0; i < taps; ++i)
                    s = s + Bilinear(src, sx0 + (x + (i + 0.5f) / taps) * scale, sy0 + (y + (j + 0.5f) / taps) * scale);
            out.Set(x, y, s * (1.f / float(taps * taps)));
        }
    return out;
}

void Blur(Canvas& c, int r) {
    // Separable box blur, edges clamped.
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass reads from a copy, as the pixels to the left or above are already overwritten
        // in c. The first pass works along rows, the second along columns of its result.
        Canvas t = c;
        for (int y = 0; y < c.H(); ++y)
            for (int x = 0; x < c.W(); ++x) {
                Col s{};
                for (int k = -r; k <= r; ++k) {
                    const int xx = pass == 0 ? std::clamp(x + k, 0, c.W() - 1) : x;
                    const int yy = pass == 1 ? std::clamp(y + k, 0, c.H() - 1) : y;
                    s = s + t.Get(xx, yy);
                }
                c.Set(x, y, s * (1.f / float(2 * r + 1)));
            }
    }
}

}  // namespace art
