// The scope range: a meadow at the edge of a wood on a hazy summer
// afternoon, a plank backstop with sandbags where the targets appear.
// The scene is painted once, large, in "far" coordinates (the naked-eye
// view, one unit a pixel of back22); the scope view is a magnified crop.
#include <algorithm>
#include <cmath>

#include "tools/font.h"
#include "tools/pictures.h"

namespace art {
namespace {

constexpr int kFarW = 549, kFarH = 521;
constexpr float kS = 3.f;  // master pixels per far unit
// The scope magnifies about the middle of the target area, which stays put.
constexpr float kZoom = 2.2f, kPivotX = 275.f, kPivotY = 165.f;

using FarSdf = std::function<float(float, float)>;

// Paints a shape given in far units onto the master canvas.
void P(Canvas& m, float x0, float y0, float x1, float y1, const FarSdf& shape, const Shader& shade,
       float opacity = 1.f) {
    // The bounds are far units and cut off whatever part of the shape lies outside them; the extra
    // 2 or 3 master pixels leave room for the antialiased edge.
    const Box b{int(x0 * kS) - 2, int(y0 * kS) - 2, int(x1 * kS) + 3, int(y1 * kS) + 3};
    // The distance is scaled back up by kS, so that edges stay one master pixel wide. 0.1 far
    // units outside becomes 0.3 pixels and a coverage of 0.2; unscaled, an edge would blur over
    // three pixels.
    Paint(
        m, b, [&](float x, float y) { return shape(x / kS, y / kS) * kS; },
        [&](float x, float y) { return shade(x / kS, y / kS); }, opacity);
}
void P(Canvas& m, float x0, float y0, float x1, float y1, const FarSdf& shape, Col col, float opacity = 1.f) {
    P(
        m, x0, y0, x1, y1, shape, [col](float, float) { return col; }, opacity);
}

// Runs over the master pixels whose far y lies in [y0, y1); f gets far
// coordinates and returns a coverage in 0..1 and a colour.
template <class F>
void Layer(Canvas& m, float y0, float y1, F f) {
    const int my0 = std::max(0, int(y0 * kS)), my1 = std::min(m.H(), int(y1 * kS) + 1);
    for (int y = my0; y < my1; ++y)
        for (int x = 0; x < m.W(); ++x) {
            Col c;
            // f must set c whenever it returns more than 0, or the pixel is painted black. Zero
            // leaves what lies behind, which is how ridges and tree tops let the earlier layers
            // through.
            const float a = f((x + 0.5f) / kS, (y + 0.5f) / kS, c);
            if (a > 0) m.Put(x, y, c, std::min(a, 1.f));
        }
}

// Eases from 0 at e0 to 1 at e1. e0 may be the larger, which turns the ramp round: Smooth(13, 10,
// d) is 1 up to d = 10 and 0 from 13 on. They must differ, or it divides by zero.
float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3 - 2 * t);
}

// The line where the meadow meets the wood.
float MeadowTop(float x) { return 189.f + 2.5f * std::sin(x * 0.021f) + 1.5f * std::sin(x * 0.057f + 1.f); }

struct Crown {
    float x, y, r;
};

// Steps of 4 to 7 are shorter than two smallest radii, 4.5 + 4.5, so neighbouring crowns overlap
// and the wood has no gaps; the row starts and ends off the picture. The highest possible top is y
// = 170 - 10 - 6 - 8.5 = 145.5, and Forest starts painting at 140, so taller crowns would need an
// earlier start there.
std::vector<Crown> Treeline() {
    std::vector<Crown> v;
    Rng rng(77);
    for (float x = -12; x < kFarW + 12; x += rng.Uniform(4.f, 7.f)) {
        const float tall = 0.5f + 0.5f * std::sin(x * 0.013f + 0.6f) * std::sin(x * 0.031f);
        v.push_back({x, 170.f - 10.f * tall - rng.Uniform(0, 6), rng.Uniform(4.5f, 8.5f)});
    }
    return v;
}

// Returns full coverage, so this layer is the opaque base the others are painted on. It can stop
// at 200, as the meadow begins at 193 at the latest.
void Sky(Canvas& m) {
    Layer(m, 0, 200, [](float x, float y, Col& c) {
        const float t = Smooth(0, 190, y);
        c = Mix(Rgb(206, 198, 172), Rgb(242, 231, 200), t);
        // The low sun off to the right, behind the haze.
        const float d = std::hypot(x - 455, y - 62);
        // Two parts make the sun: this wide glow, 0.75 strong at the centre and about 0.28 at 38
        // units, then a solid disc of radius 10 fading out by 13.
        c = Mix(c, Rgb(255, 248, 222), 0.75f * std::exp(-d / 38.f));
        c = Mix(c, Rgb(255, 252, 236), Smooth(13, 10, d));
        // Thin drifting cloud, thicker high up.
        const float cl = Fbm(x * 0.010f, y * 0.045f, 9, 5);
        const float amount = Smooth(0.52f, 0.75f, cl) * (1.f - Smooth(60, 150, y));
        c = Mix(c, Rgb(250, 245, 232), amount * 0.7f);
        return 1.f;
    });
}

void Hills(Canvas& m) {
    // Far mountains, bluish-grey through the haze.
    Layer(m, 90, 200, [](float x, float y, Col& c) {
        // Sampling the noise at a fixed second coordinate makes a curve of x alone. The ridge
        // stays within 110 and 160, so the layer may start at 90 without cutting it.
        const float ridge = 122.f + 26.f * Fbm(x * 0.007f, 3.f, 31, 4) - 12.f * std::sin(x * 0.009f + 2.f);
        // Antialiases the ridge over one master pixel: exactly on the line gives 0.5. Forest and
        // Meadow use the same form.
        const float a = std::clamp((y - ridge) * kS + 0.5f, 0.f, 1.f);
        const float shade = Fbm(x * 0.03f, y * 0.05f, 32, 3);
        c = Mix(Rgb(168, 164, 160), Rgb(150, 148, 148), shade);
        c = Mix(c, Rgb(230, 220, 196), 0.35f * Smooth(ridge + 30, ridge, y));
        return a;
    });
    // Nearer rolling hills with fields.
    Layer(m, 110, 200, [](float x, float y, Col& c) {
        const float ridge = 150.f + 14.f * Fbm(x * 0.011f, 7.f, 41, 4) + 5.f * std::sin(x * 0.02f);
        const float a = std::clamp((y - ridge) * kS + 0.5f, 0.f, 1.f);
        const float f = Fbm(x * 0.05f, y * 0.12f, 42, 3);
        c = Mix(Rgb(128, 138, 98), Rgb(150, 150, 100), f);
        // Field boundaries: faint hedges along the slopes.
        if (std::abs(std::sin(x * 0.06f + y * 0.35f + 4.f * Fbm(x * 0.02f, y * 0.02f, 43, 2))) < 0.06f)
            c = Scale(c, 0.85f);
        return a;
    });
}

// Takes at each x the crown whose upper arc reaches highest, which forms the scalloped skyline,
// and shades the whole column below by that crown's light. The crown list is built once and then
// searched for each pixel.
void Forest(Canvas& m) {
    static const std::vector<Crown> crowns = Treeline();
    Layer(m, 140, 200, [](float x, float y, Col& c) {
        float top = 1e9f;
        const Crown* best = nullptr;
        for (const Crown& cr : crowns) {
            const float dx = x - cr.x;
            if (std::abs(dx) >= cr.r) continue;
            const float t = cr.y - std::sqrt(cr.r * cr.r - dx * dx);
            if (t < top) {
                top = t;
                best = &cr;
            }
        }
        if (!best) return 0.f;
        const float a = std::clamp((y - top) * kS + 0.5f, 0.f, 1.f);
        // Crowns lit on their upper left, leaves as fine speckle.
        const float lx = (x - best->x) / best->r, ly = (y - best->y) / best->r;
        const float lit = std::clamp(0.55f - 0.45f * (lx + ly), 0.f, 1.f);
        const float leaf = Noise(x * 1.3f, y * 1.3f, 51) * 0.6f + Noise(x * 4.f, y * 4.f, 52) * 0.4f;
        c = Mix(Rgb(28, 52, 26), Rgb(78, 108, 46), lit * 0.7f + leaf * 0.3f);
        c = Mix(c, Rgb(18, 34, 20), Smooth(top + 8, top + 22, y));  // the dark under the canopy
        return a;
    });
}

void Meadow(Canvas& m) {
    Layer(m, 180, float(kFarH), [](float x, float y, Col& c) {
        const float top = MeadowTop(x);
        const float a = std::clamp((y - top) * kS + 0.5f, 0.f, 1.f);
        if (a <= 0) return 0.f;
        const float depth = Smooth(top, kFarH, y);  // 0 far, 1 near
        Col farC = Rgb(160, 165, 88), nearC = Rgb(96, 132, 42);
        c = Mix(farC, nearC, std::pow(depth, 0.6f));
        // Patches, long and flat in the distance.
        const float squash = 0.02f + 0.08f * depth;
        const float patch = Fbm(x * 0.015f, y * squash * 0.6f, 61, 4);
        c = Mix(c, Rgb(175, 165, 80), Smooth(0.55f, 0.75f, patch) * 0.45f);
        c = Mix(c, Rgb(70, 105, 35), Smooth(0.45f, 0.25f, patch) * 0.35f);
        // Grass blades, finer than a far pixel: only the scope sees them.
        const float blade = Noise(x * 2.2f, y * (0.25f + 0.6f * (1 - depth)), 62);
        c = Scale(c, 0.88f + 0.24f * blade);
        // A shadow line at the wood's edge.
        c = Scale(c, 0.75f + 0.25f * Smooth(top, top + 5, y));
        return a;
    });
}

void Track(Canvas& m) {
    // A worn track from the firing point to the backstop.
    Layer(m, 186, float(kFarH), [](float x, float y, Col& c) {
        const float t = Smooth(188, kFarH, y);
        // The centre swings by up to 6 units while perspective widens the track: half is 9 at the
        // far end, where t = 0, and 9 + 95 + 12 = 116 at the bottom. Flowers repeats these
        // formulas in simpler form, so a change here must be carried over.
        const float cx = 278 - 20 * t + 6 * std::sin(y * 0.03f), half = 9 + 95 * t * t + 12 * t;
        const float edge = 3.f + 6.f * Fbm(x * 0.1f, y * 0.1f, 71, 3) * (0.3f + t);
        const float d = std::abs(x - cx) - half;
        // The reversed ramp goes from solid at 0.3 * edge inside the outline to nothing at edge
        // outside it, and the noise in edge frays the sides. The second factor fades the start in
        // over y = 187 to 191.
        const float a = Smooth(edge, -edge * 0.3f, d) * Smooth(187, 191, y);
        Col dirt = Mix(Rgb(178, 152, 104), Rgb(150, 124, 82), Fbm(x * 0.08f, y * 0.2f, 72, 3));
        // Two ruts, worn darker.
        const float u = (x - cx) / std::max(1.f, half);
        const float rut = std::exp(-std::pow((std::abs(u) - 0.5f) / 0.12f, 2.f));
        dirt = Scale(dirt, 1.f - 0.18f * rut);
        dirt = Scale(dirt, 0.9f + 0.2f * Noise(x * 3.f, y * 3.f, 73));  // gravel
        c = dirt;
        return a;
    });
}

// x and baseY place the foot of the trunk; height runs up to the middle of the crown, not its top.
// The trunk goes first, so that the foliage covers its upper part.
void Tree(Canvas& m, float x, float baseY, float height, float crownR, uint32_t seed) {
    const float crownY = baseY - height;
    // Trunk and two boughs.
    P(
        m, x - 6, crownY, x + 6, baseY + 2,
        [=](float px, float py) {
            const float w = 1.6f + 1.4f * Smooth(crownY, baseY, py);
            return Union(Union(Segment(x, crownY + crownR * 0.3f, x, baseY, w),
                               Segment(x, crownY + crownR * 0.8f, x - crownR * 0.5f, crownY + crownR * 0.2f, w * 0.5f)),
                         Segment(x, crownY + crownR * 0.7f, x + crownR * 0.45f, crownY, w * 0.5f))(px, py);
        },
        [=](float px, float) { return Mix(Rgb(70, 52, 34), Rgb(40, 28, 20), Smooth(x - 2, x + 2, px)); });
    // The crown: clusters of foliage, each lit on its upper left.
    Rng rng(seed);
    for (int i = 0; i < 26; ++i) {
        // The square root spreads the clusters evenly over the disc; a plain uniform distance
        // would crowd them at the centre.
        const float a = rng.Uniform(0, 6.283f), d = crownR * std::sqrt(rng.Uniform(0, 1)) * 0.75f;
        const float cx = x + std::cos(a) * d * 1.15f, cy = crownY + std::sin(a) * d * 0.85f;
        const float r = crownR * rng.Uniform(0.28f, 0.42f);
        const uint32_t s = seed + static_cast<uint32_t>(i);
        P(
            m, cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2,
            [=](float px, float py) {
                const float wob = (Noise(px * 0.6f, py * 0.6f, s) - 0.5f) * r * 0.5f;
                return std::hypot(px - cx, py - cy) - r - wob;
            },
            [=](float px, float py) {
                const float lit = std::clamp(0.55f - 0.5f * ((px - cx) + (py - cy)) / r, 0.f, 1.f);
                const float depthDark = Smooth(crownY - crownR, crownY + crownR, py);
                const float leaf =
                    Noise(px * 2.5f, py * 2.5f, s + 99u) * 0.6f + Noise(px * 7.f, py * 7.f, s + 7u) * 0.4f;
                Col col = Mix(Rgb(36, 62, 26), Rgb(112, 140, 54), lit * 0.75f + leaf * 0.35f - depthDark * 0.25f);
                return col;
            });
    }
}

// Painted from back to front: bank, planks, posts, beam, sandbags. The later parts cover edges of
// the earlier ones, so the order matters.
void Backstop(Canvas& m) {
    // An earth bank behind the wall.
    P(
        m, 220, 150, 335, 196,
        [](float x, float y) { return std::max(Ellipse(277, 194, 52, 38)(x, y), y - MeadowTop(x) - 2.f); },
        [](float x, float y) {
            const float n = Fbm(x * 0.12f, y * 0.12f, 81, 3);
            return Mix(Rgb(92, 86, 48), Rgb(122, 104, 62), n);
        });
    // Plank wall, weathered grey-brown, in horizontal boards.
    P(m, 246, 143, 308, 187, Rect(246, 143, 308, 187), [](float x, float y) {
        // The wall is 44 units high, ten boards of 4.4. local is the distance below the board's
        // top edge: y = 150 gives board 1 and local 2.6.
        const float board = std::floor((y - 143) / 4.4f);
        const float local = (y - 143) - board * 4.4f;
        const uint32_t bs = Hash(static_cast<uint32_t>(board), 83);
        const float grain = Fbm(x * 0.25f, y * 2.5f + float(bs % 50), 84, 3);
        Col c = Mix(Rgb(128, 108, 80), Rgb(176, 156, 122), grain * 0.8f + float(bs & 63) / 63.f * 0.2f);
        if (local < 0.45f)
            c = Scale(c, 0.55f);
        else if (local > 3.9f)
            c = Scale(c, 0.85f);
        // Old bullet holes and a sun-bleached streak here and there.
        const float hole = Noise(x * 0.9f, y * 0.9f, 85);
        if (hole > 0.93f) c = Mix(c, Rgb(40, 30, 20), (hole - 0.93f) * 10.f);
        return c;
    });
    // Posts and a capping beam.
    for (float px : {244.5f, 309.5f})
        P(m, px - 3, 136, px + 3, 192, Rect(px - 2.2f, 137, px + 2.2f, 191, 0.5f),
          [px](float x, float) { return Mix(Rgb(105, 80, 52), Rgb(52, 38, 24), Smooth(px - 2, px + 2, x)); });
    P(m, 240, 139, 314, 145, Rect(241, 140, 313, 143.5f, 0.4f),
      [](float, float y) { return Mix(Rgb(130, 100, 66), Rgb(70, 50, 30), Smooth(140, 143.5f, y)); });
    // Sandbags along its foot, two rows.
    for (int row = 0; row < 2; ++row) {
        const float y = 187.5f - row * 4.f;
        // The upper row starts 3 units in and stops 3 units short, which gives 11 bags below and
        // 10 above. It is painted second and overlaps the lower row by 0.6 units.
        for (float x = 241 + row * 3.f; x < 314 - row * 3.f; x += 7.f) {
            P(m, x - 5, y - 4, x + 5, y + 4, Rect(x - 3.6f, y - 2.3f, x + 3.6f, y + 2.3f, 2.f),
              [=](float px, float py) {
                  const float lit = std::clamp(0.6f - 0.35f * ((px - x) / 3.6f + (py - y) / 2.3f), 0.f, 1.f);
                  const float weave = Noise(px * 4.f, py * 4.f, 86);
                  return Mix(Rgb(110, 96, 62), Rgb(196, 178, 128), lit * 0.8f + weave * 0.2f);
              });
        }
    }
}

void Flag(Canvas& m) {
    // The red range flag: firing in progress.
    P(m, 320, 114, 325, 192, Segment(322.5f, 116, 322.5f, 190, 0.55f), Rgb(70, 60, 50));
    P(
        m, 322, 114, 345, 134,
        [](float x, float y) {
            const float t = std::clamp((x - 323) / 19.f, 0.f, 1.f);
            // The factor t holds the cloth still at the pole, where t = 0, and lets the swing, at
            // most 1.6 units, widen towards the free end.
            const float wave = 1.6f * std::sin(t * 5.f + 0.5f) * t;
            const float top = 117.f + 3.f * t + wave, bottom = 129.f - 3.f * t + wave;
            // The largest of four edge distances is negative only inside all four, which cuts the
            // cloth out without a polygon.
            return std::max({top - y, y - bottom, 323 - x, x - 342 - wave * 0.3f});
        },
        [](float x, float) {
            const float fold = 0.5f + 0.5f * std::sin((x - 323) * 0.33f + 0.5f);
            return Mix(Rgb(150, 16, 12), Rgb(228, 42, 28), fold);
        });
}

void DistanceSign(Canvas& m) {
    P(m, 226, 160, 231, 193, Segment(228.5f, 165, 228.5f, 192, 0.6f), Rgb(80, 62, 44));
    P(m, 214, 157, 244, 170, Rect(215.5f, 158.5f, 241.5f, 167.5f, 0.5f), Rgb(40, 30, 24));
    P(m, 214, 157, 244, 170, Rect(216, 159, 241, 167, 0.3f), Rgb(238, 234, 220));
    // The text is sized in master pixels and drawn straight onto the master, not through P, so the
    // 19 would have to change along with kS.
    const Glyphs g = Text(Face::Sans, 19, "200 m");
    // Centres the ink, not the glyph box, on the plate's middle at (228.5, 163); the box may hold
    // empty margins.
    const int gx = int(228.5f * kS) - (g.inkLeft + g.inkRight) / 2, gy = int(163.f * kS) - (g.inkTop + g.inkBottom) / 2;
    DrawGlyphs(m, g, gx, gy, Rgb(20, 20, 20));
}

void Bush(Canvas& m, float x, float y, float r, uint32_t seed) {
    Rng rng(seed);
    P(m, x - r * 1.6f, y - 2, x + r * 1.8f, y + r * 0.5f, Ellipse(x + r * 0.2f, y, r * 1.5f, r * 0.3f), Rgb(30, 50, 20),
      0.5f);
    for (int i = 0; i < 9; ++i) {
        const float cx = x + rng.Uniform(-r, r), cy = y - r * 0.5f + rng.Uniform(-r * 0.4f, r * 0.3f);
        const float rr = r * rng.Uniform(0.45f, 0.65f);
        const uint32_t s = seed + static_cast<uint32_t>(i);
        P(
            m, cx - rr - 2, cy - rr - 2, cx + rr + 2, cy + rr + 2,
            [=](float px, float py) {
                return std::hypot(px - cx, py - cy) - rr - (Noise(px * 1.2f, py * 1.2f, s) - 0.5f) * rr * 0.5f;
            },
            [=](float px, float py) {
                const float lit = std::clamp(0.55f - 0.5f * ((px - cx) + (py - cy)) / rr, 0.f, 1.f);
                const float leaf = Noise(px * 4.f, py * 4.f, s + 5u);
                return Mix(Rgb(34, 58, 24), Rgb(104, 132, 50), lit * 0.75f + leaf * 0.3f);
            });
    }
}

void Flowers(Canvas& m) {
    // Wild flowers: specks in the distance, the scope picks them out.
    Rng rng(111);
    const Col colours[] = {Rgb(250, 250, 240), Rgb(250, 225, 70), Rgb(240, 240, 255), Rgb(170, 120, 210),
                           Rgb(235, 90, 60)};
    for (int i = 0; i < 2600; ++i) {
        // The power crowds flowers towards the far end: about half of the draws land above y = 192
        // + 0.33 * 280 = 284, though the range goes to 472.
        const float y = 192.f + std::pow(rng.Uniform(0, 1), 1.6f) * 280.f;
        const float x = rng.Uniform(-4, kFarW + 4);
        const float depth = Smooth(189, kFarH, y);
        const float r = 0.22f + 0.9f * depth;
        const Col col = colours[rng.Next() % 5];
        // Keep them off the track.
        const float t = Smooth(188, kFarH, y);
        // Much the same centre and width as in Track, a little wider and without the sideways
        // swing. The skip comes after all three draws, so changing it doesn't move the other
        // flowers.
        if (std::abs(x - (278 - 20 * t)) < 12 + 105 * t * t + 12 * t) continue;
        P(m, x - r - 1, y - r - 1, x + r + 1, y + r + 1, Circle(x, y, r), col, 0.9f);
    }
}

// base is the ground line and h the wall height; the roof adds 0.45 * h. For the call in Master,
// base 193 and h 17 put the top of the walls at 176 and the ridge at 168.35.
void Shed(Canvas& m, float x0, float x1, float base, float h) {
    // The range warden's hut at the edge of the wood.
    const float roofY = base - h, ridge = roofY - h * 0.45f, mid = (x0 + x1) / 2;
    P(m, x0, roofY, x1, base, Rect(x0, roofY, x1, base), [=](float x, float y) {
        const float plank = std::fmod(x - x0, 2.2f);
        Col c = Mix(Rgb(120, 84, 50), Rgb(150, 108, 66), Fbm(x * 0.4f, y * 0.05f, 121, 2));
        if (plank < 0.35f) c = Scale(c, 0.6f);
        return Scale(c, 0.85f + 0.15f * Smooth(roofY, roofY + 3, y));
    });
    P(m, x0 + 4, base - h * 0.75f, x0 + 9, base, Rect(x0 + 4, base - h * 0.75f, x0 + 9, base, 0.3f), Rgb(60, 40, 26));
    P(m, x1 - 10, base - h * 0.7f, x1 - 4, base - h * 0.4f,
      Rect(x1 - 10, base - h * 0.7f, x1 - 4, base - h * 0.4f, 0.2f), Rgb(50, 40, 30));
    P(m, x1 - 9.3f, base - h * 0.66f, x1 - 4.7f, base - h * 0.44f,
      Rect(x1 - 9.3f, base - h * 0.66f, x1 - 4.7f, base - h * 0.44f, 0.2f),
      [](float, float y) { return Mix(Rgb(200, 200, 180), Rgb(90, 100, 100), std::fmod(y, 3.f) / 3.f); });
    P(m, x0 - 3, ridge, x1 + 3, roofY + 2,
      Polygon({{x0 - 2.5f, roofY + 1.5f}, {mid, ridge}, {x1 + 2.5f, roofY + 1.5f}}), [=](float x, float y) {
          const float tile = std::fmod(y - ridge, 2.f) < 0.4f ? 0.75f : 1.f;
          return Scale(Mix(Rgb(160, 60, 40), Rgb(110, 40, 28), Smooth(mid - 10, mid + 10, x)), tile);
      });
}

void HayBale(Canvas& m, float cx, float cy, float r) {
    // A round bale seen end on, its shadow on the grass.
    P(m, cx - r - 3, cy, cx + r + 6, cy + r + 3, Ellipse(cx + r * 0.35f, cy + r * 0.9f, r * 1.25f, r * 0.25f),
      Rgb(40, 55, 20), 0.5f);
    P(m, cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, Circle(cx, cy, r), [=](float x, float y) {
        const float d = std::hypot(x - cx, y - cy) / r;
        const float ang = std::atan2(y - cy, x - cx);
        // The factor on ang must stay a whole number: atan2 jumps by a full turn on the left side,
        // and only whole multiples leave the sine unbroken there.
        const float spiral = 0.5f + 0.5f * std::sin(d * 22.f + ang * 1.f);
        const float straw = Noise(x * 3.f, y * 3.f, 91);
        const float lit = std::clamp(0.65f - 0.4f * ((x - cx) + (y - cy)) / r, 0.f, 1.f);
        Col c = Mix(Rgb(150, 115, 50), Rgb(228, 196, 110), lit * 0.7f + spiral * 0.2f + straw * 0.2f);
        return Scale(c, 1.f - 0.25f * Smooth(0.85f, 1.f, d));
    });
}

void Fence(Canvas& m) {
    const float gapL = 247, gapR = 306;
    auto wood = [](float x, float y) {
        const float g = Fbm(x * 0.6f, y * 0.1f, 95, 3);
        return Mix(Rgb(96, 76, 52), Rgb(158, 132, 96), g);
    };
    for (float ry : {231.5f, 240.5f}) {
        for (auto [x0, x1] : {std::make_pair(-5.f, gapL + 2), std::make_pair(gapR - 2, kFarW + 5.f)}) {
            P(m, x0, ry - 2, x1, ry + 2, Rect(x0, ry - 1.1f, x1, ry + 1.1f, 0.4f), [wood, ry](float x, float y) {
                return Scale(wood(x, y), 1.15f - 0.35f * Smooth(ry - 1.1f, ry + 1.1f, y));
            });
        }
    }
    for (float postX = 8; postX < kFarW; postX += 34) {
        float px = postX;
        // Leaves the gate free: posts at 246, 280 and 314 fall between 237 and 316 and are
        // skipped; those at 212 and 348 stay.
        if (px > gapL - 10 && px < gapR + 10) continue;
        if (px > gapL - 34 && px <= gapL - 10) px = gapL;
        P(m, px - 3, 224, px + 3, 252, Rect(px - 1.5f, 225.5f, px + 1.5f, 250, 0.6f),
          [wood, px](float x, float y) { return Scale(wood(x, y), 1.2f - 0.5f * Smooth(px - 1.5f, px + 1.5f, x)); });
        // Grass at its foot.
        P(m, px - 5, 247, px + 6, 253, Ellipse(px + 1, 250.5f, 4.5f, 1.4f), Rgb(50, 80, 30), 0.5f);
    }
    // Gate posts either side of the track.
    for (float px : {gapL, gapR})
        P(m, px - 3, 221, px + 3, 253, Rect(px - 1.9f, 222, px + 1.9f, 251, 0.6f),
          [wood, px](float x, float y) { return Scale(wood(x, y), 1.15f - 0.45f * Smooth(px - 2, px + 2, x)); });
}

void Foreground(Canvas& m) {
    // The firing point: a sandbag parapet, out of the scope's sight.
    Rng rng(97);
    for (int row = 0; row < 3; ++row) {
        const float y = 505.f - row * 16.f;
        // Bags are 46 apart and each row shifts by half of that, 23, so joints lie near the middle
        // of the bags below. Rows go upwards on the picture, each painted over the one beneath.
        for (float x = -20 + row * 23.f; x < kFarW + 30; x += 46.f) {
            const float w = 25.f + rng.Uniform(-2, 2), h = 10.f + rng.Uniform(-1, 1);
            const float cx = x + rng.Uniform(-3, 3), cy = y + rng.Uniform(-1, 1);
            P(m, cx - w - 2, cy - h - 2, cx + w + 2, cy + h + 2, Rect(cx - w, cy - h, cx + w, cy + h, 8.f),
              [=](float px, float py) {
                  // A stuffed pillow: rounded, lit from the top left, a tie at each end.
                  const float u = (px - cx) / w, v = (py - cy) / h;
                  const float bulge = std::sqrt(std::clamp(1.f - u * u * 0.8f - v * v, 0.f, 1.f));
                  const float lit = std::clamp(bulge * (0.75f - 0.35f * (u * 0.5f + v)), 0.f, 1.f);
                  const float weave = Noise(px * 1.5f, py * 1.5f, 98) * 0.5f + Noise(px * 5.f, py * 5.f, 99) * 0.5f;
                  const float tie = std::exp(-std::pow((std::abs(u) - 0.82f) / 0.05f, 2.f)) * bulge;
                  Col c = Mix(Rgb(70, 62, 38), Rgb(196, 180, 130), lit * 0.9f + weave * 0.1f);
                  return Scale(c, 1.f - 0.35f * tie);
              });
        }
    }
    // Tall grass in front of the parapet's top row.
    Rng g(101);
    for (int i = 0; i < 220; ++i) {
        // These come from a generator of their own, so changes to the sandbags leave the grass
        // where it is.
        const float x = g.Uniform(-5, kFarW + 5), base = g.Uniform(466, 482), len = g.Uniform(8, 22);
        const float lean = g.Uniform(-6, 6);
        const Col col = Mix(Rgb(60, 90, 28), Rgb(150, 160, 70), g.Uniform(0, 1));
        P(m, std::min(x, x + lean) - 2, base - len - 1, std::max(x, x + lean) + 2, base + 1,
          Segment(x, base, x + lean, base - len, 0.45f), col);
    }
}

// Painted on the first call and then shared by RangeView, RangeClose and RangeFar, which resample
// it and must leave it unchanged, since they all get the same canvas.
Canvas& Master() {
    static Canvas m = [] {
        Canvas c(int(kFarW * kS), int(kFarH * kS), {});
        Sky(c);
        Hills(c);
        Forest(c);
        // Painted before Meadow, which hides the foot of the trunk and puts the tree behind the
        // meadow's edge; the other two trees come after it and stand on the grass.
        Tree(c, 470, 218, 95, 52, 1001);
        Meadow(c);
        Tree(c, 108, 226, 88, 44, 1002);
        Shed(c, 366, 394, 193, 17);
        Backstop(c);
        Tree(c, 190, 200, 48, 24, 1003);
        Bush(c, 236, 195, 6, 1004);
        Bush(c, 150, 204, 8, 1005);
        Bush(c, 420, 200, 9, 1006);
        Flag(c);
        DistanceSign(c);
        Track(c);
        HayBale(c, 203, 199, 8.5f);
        HayBale(c, 219, 202, 7.5f);
        HayBale(c, 349, 203, 9.5f);
        Flowers(c);
        Fence(c);
        Bush(c, 30, 262, 16, 1007);
        Bush(c, 522, 258, 14, 1008);
        Bush(c, 470, 252, 8, 1009);
        Foreground(c);
        return c;
    }();
    return m;
}

}  // namespace

Canvas RangeView(float zoom, int w, int h, float centreX, float centreY) {
    const float scale = kS / zoom;
    // scale is master pixels per output pixel. Subtracting half the size divided by zoom gives the
    // left and top edges: at zoom 2 a width of 200 shows 100 far units. Beyond the master, edge
    // colours repeat.
    return Resample(Master(), (centreX - float(w) / 2 / zoom) * kS, (centreY - float(h) / 2 / zoom) * kS, scale, w, h);
}

Canvas RangeClose() {
    // The scope's view: magnified, crisp, a little richer in colour.
    const float scale = kS / kZoom;
    // Chosen so the pivot maps to itself: the left edge is 275 - 125 = 150, and (275 - 150) * 2.2
    // = 275 again. The view spans about 150 to 400 by 90 to 327 far units, which keeps the
    // parapet, from about 460 down, out of it.
    Canvas c =
        Resample(Master(), (kPivotX - kPivotX / kZoom) * kS, (kPivotY - kPivotY / kZoom) * kS, scale, kFarW, kFarH);
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x) {
            Col p = c.Get(x, y);
            // A factor above 1 makes Mix go past p, away from its grey, which adds 15 percent
            // saturation.
            p = Mix(Desaturate(p, 1.f), p, 1.15f);
            // Raises contrast by 8 percent about 128: 200 becomes 205.76. Scaling by 1 is there
            // for its clamp, as both steps can leave 0..255.
            p = Scale(p + (p - Rgb(128, 128, 128)) * 0.08f, 1.f);
            c.Set(x, y, p);
        }
    return c;
}

Canvas RangeFar() {
    // The naked eye: small, soft, washed out by the summer haze.
    Canvas c = Resample(Master(), 0, 0, kS, kFarW, kFarH);
    Blur(c, 1);
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x) {
            // Half haze down to y = 150, falling to 0.22 from 330 on; a row here is one far unit.
            const float haze = 0.22f + 0.28f * (1.f - Smooth(150, 330, float(y)));
            c.Set(x, y, Mix(Desaturate(c.Get(x, y), 0.3f), Rgb(228, 218, 192), haze));
        }
    return c;
}

}  // namespace art
