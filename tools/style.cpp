/*
 * Paints the shared materials and controls of the screens: wood, ivory boards, brass, buttons,
 * number wells and lettering styles. Wood, Cream and Brass are pure colour functions, so equal
 * arguments give equal pixels and no state is kept between calls. The drawing functions put those
 * colours on the caller's canvas from back to front, so the order of their steps decides what
 * stays visible. The lettering functions return plain style values that a caller may adjust before
 * drawing.
 */
#include "tools/style.h"

#include <algorithm>
#include <cmath>

namespace art {

// Works in u across the planks and v along them, so both orientations share one path. The plank
// index and seed hash to ps, which supplies that plank's grain, tone and knot.
Col Wood(float x, float y, uint32_t seed, bool vertical, float plank) {
    float u = vertical ? x : y, v = vertical ? y : x;
    const float p = std::floor(u / plank);
    const uint32_t ps = Hash(static_cast<uint32_t>(static_cast<int>(p)), seed);
    const float local = u - p * plank;
    // Slides each plank's pattern along its length by 0 to 976, so grain and knots do not line up
    // between neighbours.
    v += float(ps % 977);
    // Grain: long streaks, and rings bent by a slow noise.
    const float streak = Fbm(u * 0.35f, v * 0.02f, ps, 3);
    // Without the noise in the phase, the sine would give straight stripes about 11 px apart.
    const float ring = 0.5f + 0.5f * std::sin((u + 14.f * Fbm(u * 0.02f, v * 0.006f, ps + 7, 2)) * 0.55f);
    const float tone = float(ps & 255) / 255.f;
    // The plank's own tone moves k by at most 0.075 either way.
    float k = 0.55f + 0.35f * streak + 0.15f * ring + 0.15f * (tone - 0.5f);
    Col dark = Rgb(38, 20, 10), light = Rgb(128, 74, 36);
    Col c = Mix(dark, light, std::clamp(k - 0.2f, 0.f, 1.f));
    // The gap between planks and the rounded edges either side of it.
    if (local < 1.5f)
        c = Scale(c, 0.35f);
    else if (local < 3.f)
        c = Scale(c, 1.18f);
    else if (local > plank - 2.f)
        c = Scale(c, 0.75f);
    // Knots, now and then.
    const float kx = p * plank + plank * (0.3f + 0.4f * float((ps >> 8) & 255) / 255.f);
    const float ky = float((ps >> 16) % 600);
    // The unequal scales stretch the knot along the grain: the limit of 9 is reached about 5.6 px
    // across but 20 px along. Adding 1200 keeps the fmod argument positive for moderately negative
    // v.
    const float d = std::hypot((u - kx) * 1.6f, (std::fmod(v + 1200.f, 600.f) - ky) * 0.45f);
    if (d < 9.f) c = Mix(c, Rgb(30, 15, 6), 0.55f * (1.f - d / 9.f));
    return c;
}

Col Cream(float x, float y) {
    // Noise varies faster in y than in x, which draws the brush marks out sideways.
    const float n = Fbm(x * 0.03f, y * 0.25f, 501, 3);
    const float fine = Noise(x * 0.5f, y * 0.05f, 502);
    Col c = Mix(Rgb(224, 206, 164), Rgb(242, 230, 196), n * 0.8f + fine * 0.2f);
    // Boards of the back wall, 42 px high.
    const float local = std::fmod(y, 42.f);
    if (local < 1.2f)
        c = Scale(c, 0.8f);
    else if (local < 2.5f)
        c = Scale(c, 1.04f);
    return c;
}

// Two blends meet at t = 0.35, where both give mid; t = 0.675 is halfway from mid to lo.
Col Brass(float t) {
    t = std::clamp(t, 0.f, 1.f);
    const Col hi = Rgb(250, 228, 150), mid = Rgb(200, 150, 60), lo = Rgb(95, 62, 20);
    return t < 0.35f ? Mix(hi, mid, t / 0.35f) : Mix(mid, lo, (t - 0.35f) / 0.65f);
}

void FillWood(Canvas& c, Box b, uint32_t seed, bool vertical, float plank) {
    Shade(c, b, [=](float x, float y) { return Wood(x, y, seed, vertical, plank); });
}

void BrassFrame(Canvas& c, Box in, int w) {
    for (int i = 0; i < w; ++i) {
        // Outer rows lit from the top left, inner rows in the moulding's shade.
        const float t = float(i) / float(std::max(1, w - 1));
        // Ring i lies just outside the box and grows outward. With in.x0 = 10, in.x1 = 20 and w =
        // 2, the brass takes columns 9 and 8, then 20 and 21; the dark lines fall on 7 and 22.
        const int x0 = in.x0 - 1 - i, y0 = in.y0 - 1 - i, x1 = in.x1 + i, y1 = in.y1 + i;
        for (int x = x0; x <= x1; ++x) {
            c.Put(x, y0, Brass(0.15f + 0.5f * (1 - t)));
            c.Put(x, y1, Brass(0.55f + 0.45f * t));
        }
        // The corners already belong to the top and bottom rows, so the sides skip them.
        for (int y = y0 + 1; y < y1; ++y) {
            c.Put(x0, y, Brass(0.1f + 0.5f * (1 - t)));
            c.Put(x1, y, Brass(0.6f + 0.4f * t));
        }
    }
    // A dark line where the moulding meets the wood on either side.
    for (int x = in.x0 - w - 1; x <= in.x1 + w; ++x) {
        c.Put(x, in.y0 - w - 1, Rgb(20, 10, 4), 0.8f);
        c.Put(x, in.y1 + w, Rgb(20, 10, 4), 0.8f);
    }
    for (int y = in.y0 - w - 1; y <= in.y1 + w; ++y) {
        c.Put(in.x0 - w - 1, y, Rgb(20, 10, 4), 0.8f);
        c.Put(in.x1 + w, y, Rgb(20, 10, 4), 0.8f);
    }
}

void Button(Canvas& c, Box b, const std::string& caption, int pixels) {
    const float x0 = float(b.x0), y0 = float(b.y0), x1 = float(b.x1), y1 = float(b.y1);
    const Box all{b.x0, b.y0, b.x1, b.y1};
    // Dark rim, brass bezel, lacquered face.
    Paint(c, all, Rect(x0, y0, x1, y1, 5), Rgb(22, 10, 4));
    Paint(c, all, Rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 4.5f),
          [=](float x, float y) { return Brass(((x - x0) / (x1 - x0)) * 0.35f + ((y - y0) / (y1 - y0)) * 0.65f); });
    Paint(c, all, Rect(x0 + 4, y0 + 4, x1 - 4, y1 - 4, 2.5f), Rgb(60, 12, 6));
    Paint(c, all, Rect(x0 + 5, y0 + 5, x1 - 5, y1 - 5, 2), [=](float, float y) {
        const float t = (y - y0 - 5) / (y1 - y0 - 10);
        Col face = Mix(Rgb(205, 45, 28), Rgb(120, 16, 10), t);
        if (t < 0.42f) face = Mix(face, Rgb(240, 120, 95), 0.35f * (1 - t / 0.42f));  // gloss
        return face;
    });
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    if (caption == "-" || caption == "+") {
        // Narrow buttons get shorter bars: a width of 20 gives half = 4. The width must exceed 12
        // for half to stay positive.
        const float half = std::min(7.f, (x1 - x0) / 2 - 6.f), t = 1.6f;
        auto bar = [&](float dx, float dy, Col col) {
            Sdf s = Rect(cx - half + dx, cy - t + dy, cx + half + dx, cy + t + dy, 1);
            if (caption == "+") s = Union(s, Rect(cx - t + dx, cy - half + dy, cx + t + dx, cy + half + dy, 1));
            Paint(c, all, Expand(s, 1), Rgb(40, 8, 4), 0.9f);
            Paint(c, all, s, col);
        };
        // The offset dark copy goes first, so the pale sign covers all but its lower right edge.
        bar(1, 1, Rgb(60, 8, 4));
        bar(0, 0, Rgb(250, 238, 205));
        return;
    }
    Lettering st = SignWriting();
    // Changes only this local copy; other sign-writing keeps its own outline and deeper shadow.
    st.outline = Rgb(70, 10, 5);
    st.shadow = 1;
    DrawCentred(c, Face::Sans, pixels, caption, cx, cy, st);
}

// The frame reaches 3 px beyond b, two of brass and one dark line, so the layout must leave that
// margin.
void Well(Canvas& c, Box b) {
    // Brass lip, then a deep bevel into a black glass.
    BrassFrame(c, b, 2);
    c.Fill(b, Rgb(0, 0, 0));
    Bevel(c, b, 2, Rgb(70, 70, 70), Rgb(10, 10, 10), true);
}

Lettering SignWriting() {
    Lettering l;
    l.fill = Rgb(250, 240, 210);
    l.fillBottom = Rgb(230, 205, 150);
    l.outline = Rgb(35, 16, 6);
    l.outlineWidth = 1;
    l.shadow = 2;
    return l;
}

Lettering GoldLettering() {
    Lettering l;
    l.fill = Rgb(255, 236, 150);
    l.fillBottom = Rgb(205, 140, 40);
    l.outline = Rgb(40, 18, 4);
    l.outlineWidth = 2;
    l.shadow = 2;
    return l;
}

Lettering RedLettering() {
    Lettering l;
    l.fill = Rgb(225, 50, 30);
    l.fillBottom = Rgb(150, 20, 10);
    l.outline = Rgb(60, 10, 4);
    l.outlineWidth = 1;
    l.shadow = 2;
    l.shadowOpacity = 0.35f;
    return l;
}

}  // namespace art
