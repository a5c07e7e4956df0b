// The two game screens and the two menu tiles. Every button lies inside its
// click region with a pixel to spare, and the places where the game writes
// its green numbers are plain black windows.
#include <algorithm>
#include <cmath>

#include "tools/pictures.h"
#include "tools/style.h"

namespace art {
namespace {

constexpr Box kStart{38, 543, 134, 580};  // click region (36, 541)-(135, 581)
constexpr Box kMenu{150, 543, 255, 580};  // (148, 541)-(256, 581)

// A label to the left of a HUD window, its right edge at x.
void HudLabel(Canvas& c, const std::string& text, int right, float cy, int pixels = 21) {
    DrawRight(c, Face::Sans, pixels, text, right, cy, SignWriting());
}

// A brass stud, for fixing plaques.
void Stud(Canvas& c, float x, float y) {
    const Box b{int(x) - 4, int(y) - 4, int(x) + 5, int(y) + 5};
    Paint(c, b, Circle(x, y, 3.2f), Rgb(30, 16, 6));
    Paint(c, b, Circle(x, y, 2.4f), [=](float px, float py) { return Brass(0.5f + 0.25f * ((px - x) + (py - y))); });
}

// A painted card in a brass frame, for the side panels.
void Card(Canvas& c, Box b) {
    BrassFrame(c, b, 3);
    Shade(c, b, [](float x, float y) { return Cream(x * 1.3f, y * 0.7f + 11.f); });
    Bevel(c, b, 2, Rgb(255, 250, 235), Rgb(150, 125, 85));
}

void Star(Canvas& c, float cx, float cy, float r) {
    std::vector<std::pair<float, float>> pts;
    for (int i = 0; i < 10; ++i) {
        const float a = -1.5708f + float(i) * 0.6283f, rr = i % 2 == 0 ? r : r * 0.42f;
        pts.emplace_back(cx + rr * std::cos(a), cy + rr * std::sin(a));
    }
    const Box b{int(cx - r) - 2, int(cy - r) - 2, int(cx + r) + 3, int(cy + r) + 3};
    Paint(c, b, Expand(Polygon(pts), 1.f), Rgb(60, 10, 4));
    Paint(c, b, Polygon(pts),
          [=](float, float y) { return Mix(Rgb(255, 230, 120), Rgb(215, 140, 30), (y - cy + r) / (2 * r)); });
}

// The bottom bar: planks under a brass rail, with Start and Menu.
void BottomBar(Canvas& c, int top) {
    FillWood(c, {0, top, 800, 600}, 3, false, 27.f);
    BrassFrame(c, {-10, top + 4, 810, 700}, 3);
    for (float x : {14.f, 786.f}) {
        Stud(c, x, float(top) + 20);
        Stud(c, x, 588);
    }
    Button(c, kStart, "Jouer", 22);
    Button(c, kMenu, "Menu", 22);
}

// A brass plaque engraved with a short caption, centred on (cx, cy).
void CaptionPlate(Canvas& c, const std::string& text, float cx, float cy, int pixels) {
    const int w = InkWidth(Face::Sans, pixels, text) + 16;
    const Box b{int(cx) - w / 2, int(cy) - pixels / 2 - 3, int(cx) + w / 2, int(cy) + pixels / 2 + 3};
    Paint(c, b, Rect(float(b.x0), float(b.y0), float(b.x1), float(b.y1), 3), Rgb(30, 14, 4));
    Paint(c, b, Rect(float(b.x0) + 1, float(b.y0) + 1, float(b.x1) - 1, float(b.y1) - 1, 2.5f),
          [=](float, float y) { return Brass(0.1f + 0.7f * (y - float(b.y0)) / float(b.y1 - b.y0)); });
    Lettering st;
    st.fill = Rgb(60, 30, 8);
    st.fillBottom = Rgb(40, 20, 4);
    st.outline = Rgb(255, 240, 190);
    st.outlineWidth = 0;
    st.shadow = 0;
    // Engraved: a light edge below and right of the cut.
    Lettering light = st;
    light.fill = light.fillBottom = Rgb(255, 240, 180);
    DrawCentred(c, Face::Sans, pixels, text, cx + 1, cy + 1, light);
    DrawCentred(c, Face::Sans, pixels, text, cx, cy, st);
}

// The mini scope view used by the scope tile and the scope screen's emblem.
void ScopeBadge(Canvas& c, float cx, float cy, float r, float zoom) {
    const int size = int(2 * r) + 2;
    const Canvas view = RangeView(zoom, size, size, 276.f, 172.f);
    const Box b{int(cx - r) - 8, int(cy - r) - 8, int(cx + r) + 9, int(cy + r) + 9};
    Paint(c, b, Circle(cx, cy, r + 7), Rgb(20, 10, 4));
    Paint(c, b, Circle(cx, cy, r + 6),
          [=](float x, float y) { return Brass(0.5f + 0.45f * ((x - cx) + (y - cy)) / (r + 6) * 0.7f); });
    Paint(c, b, Circle(cx, cy, r + 2), Rgb(12, 12, 12));
    const int ox = int(cx) - size / 2, oy = int(cy) - size / 2;
    // The target sits just off the centre, as if a shot were being taken.
    Canvas lens = view;
    DrawBullseye(lens, float(size) / 2 + 12, float(size) / 2 - 5, std::max(6.5f, 9.5f * zoom / 2.2f));
    Paint(c, b, Circle(cx, cy, r), [&](float x, float y) {
        const int lx = std::clamp(int(x) - ox, 0, size - 1), ly = std::clamp(int(y) - oy, 0, size - 1);
        // The lens darkens towards its rim.
        const float d = std::hypot(x - cx, y - cy) / r;
        return Scale(lens.Get(lx, ly), 1.f - 0.55f * std::pow(d, 4.f));
    });
    const Col ink = Rgb(0, 0, 0);
    Paint(c, b,
          Intersect(Circle(cx, cy, r),
                    Union(Segment(cx, cy - r, cx, cy + r, 0.6f), Segment(cx - r, cy, cx + r, cy, 0.6f))),
          ink);
    for (int k : {-1, 1}) {
        Paint(c, b, Intersect(Circle(cx, cy, r), Segment(cx, cy + k * r * 0.6f, cx, cy + k * r, 2.f)), ink);
        Paint(c, b, Intersect(Circle(cx, cy, r), Segment(cx + k * r * 0.6f, cy, cx + k * r, cy, 2.f)), ink);
    }
    // Glint on the glass.
    Paint(c, b,
          Subtract(Circle(cx - r * 0.25f, cy - r * 0.25f, r * 0.8f), Circle(cx - r * 0.15f, cy - r * 0.15f, r * 0.78f)),
          Rgb(255, 255, 255), 0.25f);
}

}  // namespace

Canvas GridScreen() {
    Canvas c(800, 600, {});
    FillWood(c, {0, 0, 800, 600}, 1);

    // The back wall of the stall, painted ivory, in a brass moulding.
    Shade(c, {0, 0, 538, 506}, Cream);
    BrassFrame(c, {-10, -10, 538, 506}, 5);

    // The board: a dark moulding round sixteen recessed panels whose
    // insides are exactly the hit cells (x 70-472, y 49-451, pitch 101).
    FillWood(c, {58, 37, 485, 464}, 2, false, 14.f);
    Bevel(c, {58, 37, 485, 464}, 3, Rgb(170, 110, 60), Rgb(25, 12, 5));
    c.Fill({68, 47, 475, 454}, Rgb(150, 110, 60));  // brass lip
    c.Fill({69, 48, 474, 453}, Rgb(52, 30, 14));    // grid lines
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            const int x0 = 70 + 101 * col, y0 = 49 + 101 * row;
            const Box cell{x0, y0, x0 + 100, y0 + 100};
            Shade(c, cell, [](float x, float y) { return Scale(Cream(x, y + 7.f), 0.93f); });
            Bevel(c, cell, 3, Rgb(255, 248, 228), Rgb(120, 92, 58), true);
        }

    // The stall's name under the board, between two stars.
    DrawCentred(c, Face::Serif, 32, "STAND DE TIR", 271, 485, RedLettering());
    Star(c, 110, 485, 10);
    Star(c, 432, 485, 10);

    // HUD: time, points, accuracy, each in its black window.
    const Box time{652, 9, 792, 53}, points{652, 74, 792, 118}, acc{652, 141, 792, 185};
    for (const Box& w : {time, points, acc}) Well(c, w);
    HudLabel(c, "Temps", 640, 31);
    HudLabel(c, "Points", 640, 96);
    HudLabel(c, "Précision", 640, 163);
    Lettering pct;
    pct.fill = pct.fillBottom = Rgb(0, 150, 0);
    pct.outlineWidth = 0;
    pct.shadow = 0;
    DrawLeft(c, Face::Sans, 26, "%", 752, 163, pct);

    // The scoring board of the stall.
    const Box card{566, 222, 782, 470};
    Card(c, card);
    DrawCentred(c, Face::Serif, 26, "BARÈME", 674, 250, RedLettering());
    DrawBullseye(c, 612, 312, 30);
    DrawBomb(c, 612, 410, 0.62f);
    Lettering ink;
    ink.fill = Rgb(70, 40, 15);
    ink.fillBottom = Rgb(40, 20, 5);
    ink.outlineWidth = 0;
    ink.shadow = 0;
    DrawLeft(c, Face::Sans, 36, "+20", 660, 312, RedLettering());
    DrawLeft(c, Face::Sans, 36, "−10", 660, 403, ink);
    DrawCentred(c, Face::Sans, 15, "points", 700, 340, ink);
    DrawCentred(c, Face::Sans, 15, "points", 700, 431, ink);
    for (float x : {574.f, 774.f})
        for (float y : {230.f, 462.f}) Stud(c, x, y);

    // Bottom bar: Start, Menu, round length and level.
    BottomBar(c, 512);
    CaptionPlate(c, "Durée", 344.5f, 528, 15);
    CaptionPlate(c, "Niveau", 526.5f, 528, 15);
    Button(c, {261, 541, 284, 588}, "-");  // (259, 539)-(285, 589)
    Button(c, {406, 541, 429, 588}, "+");  // (404, 539)-(430, 589)
    Well(c, {296, 543, 394, 587});         // round length drawn at (325, 545)
    Button(c, {442, 541, 465, 588}, "-");  // (440, 539)-(466, 589)
    Button(c, {589, 541, 612, 588}, "+");  // (587, 539)-(613, 589)
    Well(c, {478, 543, 582, 587});         // level drawn at (520, 545)
    CaptionPlate(c, "Tir forain", 706, 563, 17);
    return c;
}

Canvas ScopeScreen() {
    Canvas c(800, 600, {});
    FillWood(c, {0, 0, 800, 600}, 4);
    // The playfield, always covered by the range pictures.
    c.Fill({0, 0, 549, 521}, Rgb(0, 0, 0));
    BrassFrame(c, {-10, -10, 549, 521}, 5);

    const Box time{652, 9, 792, 53}, points{652, 74, 792, 118}, last{662, 284, 740, 326};
    for (const Box& w : {time, points, last}) Well(c, w);
    HudLabel(c, "Temps", 640, 31);
    HudLabel(c, "Points", 640, 96);
    DrawCentred(c, Face::Sans, 19, "Dernier tir", 701, 268, SignWriting());

    ScopeBadge(c, 676, 188, 45, 0.8f);

    const Box card{572, 352, 782, 500};
    Card(c, card);
    DrawCentred(c, Face::Serif, 24, "TIREUR", 677, 377, RedLettering());
    DrawCentred(c, Face::Serif, 24, "D'ÉLITE", 677, 405, RedLettering());
    Lettering ink;
    ink.fill = Rgb(70, 40, 15);
    ink.fillBottom = Rgb(40, 20, 5);
    ink.outlineWidth = 0;
    ink.shadow = 0;
    DrawCentred(c, Face::Sans, 16, "10 balles par série", 677, 438, ink);
    DrawCentred(c, Face::Sans, 16, "10 points au centre", 677, 460, ink);
    DrawCentred(c, Face::Sans, 16, "de la cible", 677, 480, ink);
    for (float x : {580.f, 774.f})
        for (float y : {360.f, 492.f}) Stud(c, x, y);

    BottomBar(c, 521);
    CaptionPlate(c, "Niveau", 384.5f, 535, 13);
    Button(c, {301, 545, 323, 589}, "-");  // (299, 543)-(324, 590)
    Button(c, {447, 545, 469, 589}, "+");  // (445, 543)-(470, 590)
    Well(c, {338, 545, 440, 589});         // level drawn at (380, 545)

    // The cartridge tray under the strip drawn at (490, 523).
    const Box tray{489, 530, 791, 598};
    c.Fill(tray, Rgb(34, 20, 10));
    Bevel(c, tray, 3, Rgb(120, 80, 40), Rgb(10, 5, 2), true);
    for (int k = 0; k < 10; ++k) {
        const float x = 490.f + 30.f * k + 15.f;
        Paint(c, {int(x) - 10, 534, int(x) + 10, 596}, Rect(x - 8, 536, x + 8, 594, 4), Rgb(16, 9, 4));
    }
    return c;
}

Canvas GridTile() {
    Canvas c(250, 250, {});
    FillWood(c, {0, 0, 250, 250}, 5);
    BrassFrame(c, {7, 7, 243, 243}, 5);
    DrawCentred(c, Face::Sans, 20, "TIR AUX", 125, 28, SignWriting());
    DrawCentred(c, Face::Serif, 46, "CIBLES", 125, 64, GoldLettering());
    // A little stall board: three by two panels.
    const Box board{33, 98, 217, 225};
    Shade(c, board, Cream);
    BrassFrame(c, board, 3);
    c.Fill({40, 105, 210, 218}, Rgb(52, 30, 14));
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 2; ++row) {
            const int x0 = 41 + 57 * col, y0 = 106 + 56 * row;
            const Box cell{x0, y0, x0 + 56, y0 + 55};
            Shade(c, cell, [](float x, float y) { return Scale(Cream(x, y), 0.93f); });
            Bevel(c, cell, 2, Rgb(255, 248, 228), Rgb(120, 92, 58), true);
        }
    DrawBullseye(c, 41 + 28, 106 + 27.5f, 24);
    DrawBullseye(c, 41 + 57 * 2 + 28, 106 + 27.5f, 24);
    DrawBomb(c, 41 + 57 + 26, 106 + 56 + 31, 0.5f);
    DrawBullseye(c, 41 + 57 + 28, 106 + 27.5f, 24);
    DrawBullseye(c, 41 + 57 * 2 + 28, 106 + 56 + 27.5f, 24);
    // The crosshair on the top middle target, aiming.
    const Canvas mire = Crosshair();
    c.Draw(mire, 41 + 57 + 28 - 25, 106 + 27 - 25);
    return c;
}

Canvas ScopeTile() {
    Canvas c(250, 250, {});
    FillWood(c, {0, 0, 250, 250}, 6);
    BrassFrame(c, {7, 7, 243, 243}, 5);
    DrawCentred(c, Face::Sans, 20, "TIR À LA", 125, 28, SignWriting());
    DrawCentred(c, Face::Serif, 42, "LUNETTE", 125, 64, GoldLettering());
    ScopeBadge(c, 125, 162, 60, 0.95f);
    return c;
}

}  // namespace art
