#pragma once
// Text for the pictures, rasterised at build time from installed fonts.
#include <string>
#include <vector>

#include "tools/raster.h"

namespace art {

enum class Face {
    Sans,   // condensed heavy sans, the game's own style of lettering
    Serif,  // condensed bold serif, for fairground titles
};

struct Glyphs {
    int w = 0, h = 0;
    int ascent = 0;                 // from the top of the box to the baseline
    int inkTop = 0, inkBottom = 0;  // first and last rows holding ink
    int inkLeft = 0, inkRight = 0;  // first and last columns holding ink
    std::vector<float> a;           // coverage, w * h
    float At(int x, int y) const { return a[static_cast<size_t>(y) * w + x]; }
};

// Closes the fonts opened so far.
void ReleaseFonts();

// Raises std::runtime_error when no font can be found or opened.
Glyphs Text(Face face, int pixels, const std::string& utf8);
// The same glyphs grown by r pixels all round, for outlines.
Glyphs Grow(const Glyphs& g, int r);

// Draws the glyphs with their box's top-left corner at (x, y).
void DrawGlyphs(Canvas& c, const Glyphs& g, int x, int y, const Shader& shade);
void DrawGlyphs(Canvas& c, const Glyphs& g, int x, int y, Col colour, float opacity = 1.f);

// Lettering with a dark outline and a drop shadow, its ink centred on cx and
// its capitals centred on cy.
struct Lettering {
    Col fill = Rgb(240, 225, 180);
    Col fillBottom = Rgb(240, 225, 180);  // vertical gradient of the fill
    Col outline = Rgb(30, 15, 5);
    int outlineWidth = 1;
    int shadow = 2;
    float shadowOpacity = 0.6f;
};
void DrawCentred(Canvas& c, Face face, int pixels, const std::string& utf8, float cx, float cy, const Lettering& style);
// The same with the ink starting at x (ending at right); returns the other edge.
int DrawLeft(Canvas& c, Face face, int pixels, const std::string& utf8, int x, float cy, const Lettering& style);
int DrawRight(Canvas& c, Face face, int pixels, const std::string& utf8, int right, float cy, const Lettering& style);
// The width of the ink.
int InkWidth(Face face, int pixels, const std::string& utf8);

}  // namespace art
