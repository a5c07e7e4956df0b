#include <algorithm>
#include <cmath>

#include "tools/pictures.h"

namespace art {
namespace {

constexpr Col kRed = Rgb(214, 28, 22);
constexpr Col kWhite = Rgb(246, 240, 228);
constexpr Col kInk = Rgb(16, 10, 8);

// Light falls from the top left on every sprite.
Col Lit(Col c, float x, float y, float cx, float cy, float r) {
    const float t = ((x - cx) + (y - cy)) / (2.f * r);
    return Scale(c, 1.04f - 0.22f * t);
}

// Cylinder shading across a cartridge, u from -1 (left) to 1 (right).
Col Cylinder(Col base, float u) {
    const float body = 0.42f + 0.78f * std::exp(-std::pow((u + 0.3f) / 0.55f, 2.f));
    const float glint = std::exp(-std::pow((u + 0.45f) / 0.14f, 2.f));
    return Mix(Scale(base, body), Rgb(255, 250, 225), 0.55f * glint);
}

}  // namespace

void DrawBullseye(Canvas& c, float cx, float cy, float r) {
    const Box b{int(cx - r) - 1, int(cy - r) - 1, int(cx + r) + 2, int(cy + r) + 2};
    struct Band {
        float outer;
        Col col;
    };
    const Band bands[] = {{1.00f, kInk}, {0.93f, kWhite}, {0.80f, kRed}, {0.64f, kWhite},
                          {0.49f, kRed}, {0.34f, kWhite}, {0.20f, kRed}};
    for (const Band& band : bands) {
        const Col col = band.col;
        Paint(c, b, Circle(cx, cy, band.outer * r), [=](float x, float y) { return Lit(col, x, y, cx, cy, r); });
        // A fine dark line between bands keeps them crisp once dithered.
        if (band.outer < 0.99f && r > 20) Paint(c, b, Ring(cx, cy, band.outer * r, 0.35f), kInk, 0.45f);
    }
    // A soft highlight where the light strikes the painted board.
    Paint(c, b, Circle(cx - r * 0.35f, cy - r * 0.4f, r * 0.28f), Rgb(255, 255, 255), 0.12f);
}

void DrawBomb(Canvas& c, float cx, float cy, float s) {
    const float R = 35.f * s;
    const Box all{int(cx - 60 * s), int(cy - 70 * s), int(cx + 60 * s), int(cy + 50 * s)};
    // The fuse: a frayed cord from the cap, curling up and right.
    const float capX = cx + 20 * s, capY = cy - 29 * s;
    const std::pair<float, float> fuse[] = {{capX + 3 * s, capY - 6 * s},
                                            {capX + 8 * s, capY - 12 * s},
                                            {capX + 14 * s, capY - 13 * s},
                                            {capX + 17 * s, capY - 20 * s}};
    for (size_t i = 0; i + 1 < std::size(fuse); ++i) {
        const auto [ax, ay] = fuse[i];
        const auto [bx, by] = fuse[i + 1];
        Paint(c, all, Segment(ax, ay, bx, by, 2.6f * s), Rgb(60, 40, 20));
        Paint(c, all, Segment(ax, ay, bx, by, 1.5f * s), Rgb(185, 150, 95));
    }
    // The metal cap, tilted towards the fuse.
    const float ang = 0.62f, ca = std::cos(ang), sa = std::sin(ang);
    auto rot = [&](float x, float y) { return std::make_pair(capX + x * ca + y * sa, capY - x * sa + y * ca); };
    std::vector<std::pair<float, float>> cap = {rot(-9 * s, -7 * s), rot(9 * s, -7 * s), rot(9 * s, 9 * s),
                                                rot(-9 * s, 9 * s)};
    Paint(c, all, Polygon(cap), kInk);
    Paint(c, all, Expand(Polygon(cap), -1.5f * s), [=](float x, float y) {
        const float u = ((x - capX) * ca - (y - capY) * sa) / (9 * s);
        return Cylinder(Rgb(120, 120, 130), u);
    });
    // The iron ball, lit from the top left.
    Paint(c, all, Circle(cx, cy, R), kInk);
    Paint(c, all, Circle(cx, cy, R - 1.2f * s), [=](float x, float y) {
        const float nx = (x - cx) / R, ny = (y - cy) / R;
        const float nz = std::sqrt(std::max(0.f, 1 - nx * nx - ny * ny));
        const float lx = -0.45f, ly = -0.55f, lz = 0.70f;
        const float diff = std::max(0.f, nx * lx + ny * ly + nz * lz);
        const float shine = std::pow(std::max(0.f, 2 * diff * nz - lz), 18.f);
        Col base = Mix(Rgb(18, 20, 30), Rgb(95, 100, 120), diff);
        return Mix(base, Rgb(235, 240, 255), shine * 0.85f);
    });
    // Skull and crossbones, painted white on the ball.
    const Col bone = Rgb(240, 236, 225);
    const float sx = cx - 2 * s, sy = cy + 4 * s;
    for (int sign : {-1, 1}) {
        const float ax = sx - 15 * s, ay = sy + sign * 12 * s + 6 * s, bx = sx + 15 * s,
                    by = sy - sign * 12 * s + 6 * s;
        Paint(c, all, Segment(ax, ay, bx, by, 2.6f * s), bone);
        for (auto [ex, ey] : {std::make_pair(ax, ay), std::make_pair(bx, by)})
            for (int k : {-1, 1}) {
                const float dx = (bx - ax), dy = (by - ay), len = std::hypot(dx, dy);
                Paint(c, all, Circle(ex + k * (-dy / len) * 2.6f * s, ey + k * (dx / len) * 2.6f * s, 2.8f * s), bone);
            }
    }
    Paint(c, all,
          Union(Circle(sx, sy - 4 * s, 11 * s), Rect(sx - 6.5f * s, sy + 2 * s, sx + 6.5f * s, sy + 10 * s, 2 * s)),
          bone);
    for (int k : {-1, 1}) Paint(c, all, Circle(sx + k * 4.5f * s, sy - 4 * s, 3.2f * s), Rgb(25, 25, 35));
    Paint(c, all, Polygon({{sx, sy + 0.5f * s}, {sx - 2 * s, sy + 4 * s}, {sx + 2 * s, sy + 4 * s}}), Rgb(25, 25, 35));
    for (int k = -1; k <= 1; ++k)
        Paint(c, all, Segment(sx + k * 3.f * s, sy + 6.5f * s, sx + k * 3.f * s, sy + 10 * s, 0.7f * s),
              Rgb(25, 25, 35));
    // The spark at the end of the fuse.
    const auto [fx, fy] = fuse[std::size(fuse) - 1];
    std::vector<std::pair<float, float>> star;
    for (int i = 0; i < 16; ++i) {
        const float a = float(i) * 3.14159265f / 8.f + 0.2f;
        const float rr = (i % 2 == 0 ? 12.f : 4.5f) * s * (i % 4 == 0 ? 1.f : 0.75f);
        star.emplace_back(fx + rr * std::cos(a), fy + rr * std::sin(a));
    }
    Paint(c, all, Polygon(star), Rgb(255, 150, 0));
    Paint(c, all, Expand(Polygon(star), -2.f * s), Rgb(255, 225, 40));
    Paint(c, all, Circle(fx, fy, 2.6f * s), Rgb(255, 255, 220));
}

Canvas GoodTarget() {
    Canvas c = Canvas::Keyed(100, 100);
    DrawBullseye(c, 50.f, 50.f, 48.f);
    return c;
}

Canvas BadTarget() {
    Canvas c = Canvas::Keyed(100, 100);
    DrawBomb(c, 44.f, 62.f, 1.f);
    return c;
}

Canvas ScopeTarget() {
    // Each ring is one point of the shot's score; the aiming point is (9, 9).
    Canvas c = Canvas::Keyed(19, 19);
    const float cx = 9.5f, cy = 9.5f;
    const Box b{0, 0, 19, 19};
    Paint(c, b, Circle(cx, cy, 9.6f), kInk);
    Paint(c, b, Circle(cx, cy, 8.0f), kWhite);
    Paint(c, b, Circle(cx, cy, 6.0f), kRed);
    Paint(c, b, Circle(cx, cy, 4.2f), kWhite);
    Paint(c, b, Circle(cx, cy, 2.3f), kRed);
    return c;
}

Canvas Crosshair() {
    // Blue like the window's icon, edged in white: it shows on the red and
    // white targets, the ivory board, the dark wood and the hazy range alike.
    Canvas c = Canvas::Keyed(50, 50);
    const float cx = 25.5f, cy = 25.5f;  // centred on pixel (25, 25)
    const Box b{0, 0, 50, 50};
    auto ticks = [&](float hw) {
        Sdf s = Segment(cx, cy - 23, cx, cy - 7, hw);
        s = Union(s, Segment(cx, cy + 7, cx, cy + 23, hw));
        s = Union(s, Segment(cx - 23, cy, cx - 7, cy, hw));
        return Union(s, Segment(cx + 7, cy, cx + 23, cy, hw));
    };
    Paint(c, b, Union(Union(Ring(cx, cy, 14, 2.4f), ticks(1.6f)), Circle(cx, cy, 2.3f)), Rgb(250, 250, 250));
    Paint(c, b, Union(Union(Ring(cx, cy, 14, 1.1f), ticks(0.5f)), Circle(cx, cy, 1.0f)), Rgb(10, 40, 255));
    return c;
}

Canvas ScopeReticle() {
    Canvas c = Canvas::Keyed(200, 200);
    const float cx = 100.5f, cy = 100.5f;  // the lines run through pixel row and column 100
    const Box b{0, 0, 200, 200};
    // Outside the lens: the black of the scope tube, with a metal rim.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy, r = std::hypot(dx, dy);
            if (r < 93.5f) continue;
            Col col = Rgb(0, 0, 0);
            if (r < 99.f) {
                // Rim: bright where the light catches its lower right inside edge.
                const float lit = std::clamp((dx + dy) / (r * 1.41f), -1.f, 1.f);
                const float edge = 1.f - (r - 93.5f) / 5.5f;
                col = Mix(Rgb(8, 8, 8), Rgb(95, 95, 100), edge * (0.45f + 0.45f * lit));
            }
            c.Put(x, y, col);
        }
    const Col ink = Rgb(0, 0, 0);
    // Fine cross, heavy posts towards the rim, and range dots.
    Paint(c, b, Union(Segment(cx, cy - 94, cx, cy + 94, 0.5f), Segment(cx - 94, cy, cx + 94, cy, 0.5f)), ink);
    for (int k : {-1, 1}) {
        Paint(c, b, Segment(cx, cy + k * 56.f, cx, cy + k * 95.f, 2.5f), ink);
        Paint(c, b, Segment(cx + k * 56.f, cy, cx + k * 95.f, cy, 2.5f), ink);
        for (float d : {16.f, 28.f, 40.f}) {
            Paint(c, b, Circle(cx, cy + k * d, 1.7f), ink);
            Paint(c, b, Circle(cx + k * d, cy, 1.7f), ink);
        }
    }
    return c;
}

Canvas Cartridges() {
    Canvas c = Canvas::Keyed(300, 74);
    const Col brass = Rgb(205, 155, 62), copper = Rgb(196, 100, 52);
    for (int k = 0; k < 10; ++k) {
        const float cx = 30.f * k + 15.f;
        const Box b{30 * k, 0, 30 * k + 30, 74};
        // Case: rim, extractor groove, body, shoulder, neck.
        std::vector<std::pair<float, float>> caseL = {{-7.2f, 70},    {-7.2f, 67}, {-5.8f, 66}, {-5.8f, 64.5f},
                                                      {-7.0f, 63.5f}, {-6.8f, 35}, {-4.8f, 30}, {-4.8f, 21}};
        std::vector<std::pair<float, float>> outline;
        for (auto [x, y] : caseL) outline.emplace_back(cx + x, y);
        for (auto it = caseL.rbegin(); it != caseL.rend(); ++it) outline.emplace_back(cx - it->first, it->second);
        // Bullet: an ogive from the case mouth to a rounded point.
        std::vector<std::pair<float, float>> bullet;
        for (int i = 0; i <= 12; ++i) {
            const float t = float(i) / 12.f, y = 22.f - t * 17.f;
            bullet.emplace_back(cx - 4.3f * std::sqrt(1 - t * t * 0.96f), y);
        }
        for (int i = 12; i >= 0; --i) {
            const float t = float(i) / 12.f, y = 22.f - t * 17.f;
            bullet.emplace_back(cx + 4.3f * std::sqrt(1 - t * t * 0.96f), y);
        }
        Paint(c, b, Expand(Polygon(bullet), 0.8f), kInk);
        Paint(c, b, Polygon(bullet), [=](float x, float) { return Cylinder(copper, (x - cx) / 4.3f); });
        Paint(c, b, Expand(Polygon(outline), 0.8f), kInk);
        Paint(c, b, Polygon(outline), [=](float x, float y) {
            Col col = Cylinder(brass, (x - cx) / 7.f);
            if (y > 63.5f && y < 66.5f) col = Scale(col, 0.6f);  // groove in shadow
            if (y < 31.f && y > 29.f) col = Scale(col, 0.8f);    // shoulder crease
            return col;
        });
        Paint(c, b, Segment(cx - 4.5f, 21.5f, cx + 4.5f, 21.5f, 0.5f), Rgb(90, 55, 20), 0.8f);
    }
    return c;
}

}  // namespace art
