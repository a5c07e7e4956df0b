/*
 * Draws lettering onto a canvas from fonts found on the machine. Fontconfig picks a font file,
 * SDL_ttf renders the text, and the result is kept as a mask of coverage from 0 to 1 with the
 * bounds of its visible ink. The drawing functions place that mask by its ink rather than its text
 * box, then lay down shadow, outline and fill. Font files, open fonts and capital heights are
 * cached in static maps without a lock, so calls must come from one thread at a time. ReleaseFonts
 * closes the open fonts; drawing again afterwards reopens them.
 */
#include "tools/font.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace art {
namespace {

// The font file fontconfig picks for a pattern, or "" when it has none.
std::string Match(const char* pattern) {
    if (!FcInit()) return {};
    FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!p) return {};
    // Fontconfig expects both substitutions before a match: they add the configured aliases and
    // fill in what the pattern leaves unsaid.
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult res = FcResultNoMatch;
    // The match is the nearest font there is, so it need not belong to the family asked for.
    FcPattern* m = FcFontMatch(nullptr, p, &res);
    std::string file;
    FcChar8* f = nullptr;
    // The string belongs to the matched pattern, so it is copied before that pattern is destroyed.
    if (m && FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch) file = reinterpret_cast<const char*>(f);
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(p);
    return file;
}

std::string FontFile(Face face) {
    static std::map<Face, std::string> files;
    if (auto it = files.find(face); it != files.end()) return it->second;
    // DejaVu first, so that a machine with the usual fonts gives the same
    // pictures; anything bold that fontconfig offers otherwise.
    const char* const sans[] = {"DejaVu Sans Condensed:bold", "DejaVu Sans:bold", "sans:bold"};
    const char* const serif[] = {"DejaVu Serif Condensed:bold", "DejaVu Serif:bold", "serif:bold"};
    std::string file;
    for (const char* pat : face == Face::Sans ? sans : serif) {
        file = Match(pat);
        if (!file.empty()) break;
    }
    if (file.empty()) throw std::runtime_error("no font found through fontconfig");
    // Only a success is remembered; after a failure the next call searches again.
    return files[face] = file;
}

// Open fills this map and ReleaseFonts empties it. The map owns the fonts, so whoever gets one
// from Open must not close it.
std::map<std::pair<Face, int>, TTF_Font*>& OpenFonts() {
    static std::map<std::pair<Face, int>, TTF_Font*> fonts;
    return fonts;
}

TTF_Font* Open(Face face, int pixels) {
    auto& fonts = OpenFonts();
    if (auto it = fonts.find({face, pixels}); it != fonts.end()) return it->second;
    // SDL_ttf is started on the first font needed, and again on the first one after ReleaseFonts.
    if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
    const std::string file = FontFile(face);
    TTF_Font* f = TTF_OpenFont(file.c_str(), pixels);  // 72 dpi: points are pixels
    if (!f) throw std::runtime_error("cannot open font " + file + ": " + TTF_GetError());
    return fonts[{face, pixels}] = f;
}

void FindInk(Glyphs& g) {
    // The bounds start inside out, so that the first inked pixel sets all four of them.
    g.inkTop = g.h;
    g.inkBottom = -1;
    g.inkLeft = g.w;
    g.inkRight = -1;
    // Very faint edge pixels do not count as ink: an alpha of 12 gives 0.047 and is ignored, 13
    // gives 0.051 and counts.
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            if (g.At(x, y) > 0.05f) {
                g.inkTop = std::min(g.inkTop, y);
                g.inkBottom = std::max(g.inkBottom, y);
                g.inkLeft = std::min(g.inkLeft, x);
                g.inkRight = std::max(g.inkRight, x);
            }
    // A mask without ink gets a box of zeros, which the width formulas read as one pixel wide.
    if (g.inkBottom < 0) g.inkTop = g.inkBottom = g.inkLeft = g.inkRight = 0;
}

}  // namespace

void ReleaseFonts() {
    // The fonts must be closed while SDL_ttf is still running, and the map cleared so that Open
    // cannot hand out a closed font.
    for (auto& [key, f] : OpenFonts()) TTF_CloseFont(f);
    OpenFonts().clear();
    if (TTF_WasInit()) TTF_Quit();
    FcFini();
}

Glyphs Text(Face face, int pixels, const std::string& utf8) {
    TTF_Font* f = Open(face, pixels);
    // White text in blended mode carries its shape in the alpha channel alone, so any colour can
    // be applied later.
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, utf8.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) throw std::runtime_error("cannot draw text \"" + utf8 + "\": " + TTF_GetError());
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) throw std::runtime_error("cannot convert text surface");
    Glyphs g;
    g.w = argb->w;
    g.h = argb->h;
    g.ascent = TTF_FontAscent(f);
    g.a.resize(static_cast<size_t>(g.w) * g.h);
    SDL_LockSurface(argb);
    for (int y = 0; y < g.h; ++y) {
        // Rows are stepped by the pitch in bytes, which may be more than four times the width.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                            static_cast<ptrdiff_t>(y) * argb->pitch);
        for (int x = 0; x < g.w; ++x) g.a[static_cast<size_t>(y) * g.w + x] = float(row[x] >> 24) / 255.f;
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    FindInk(g);
    return g;
}

// Thickens a mask by r pixels on every side: each output pixel takes the strongest weighted source
// pixel within reach. The result is larger by r all round, so it has to be drawn r pixels up and
// to the left to line up with the original.
Glyphs Grow(const Glyphs& g, int r) {
    Glyphs o;
    o.w = g.w + 2 * r;
    o.h = g.h + 2 * r;
    o.ascent = g.ascent + r;
    o.a.assign(static_cast<size_t>(o.w) * o.h, 0.f);
    for (int y = 0; y < o.h; ++y)
        for (int x = 0; x < o.w; ++x) {
            float m = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int sx = x - r + dx, sy = y - r + dy;
                    if (sx < 0 || sy < 0 || sx >= g.w || sy >= g.h) continue;
                    // A round pen: the far corners of the square count less.
                    const float d = std::hypot(float(dx), float(dy));
                    // With r = 2, a pixel two steps straight across weighs 0.5, one at (2, 1)
                    // about 0.26, and the corner at (2, 2) nothing. An r of 0 would give a weight
                    // of 0.5 and fade the mask, so DrawStyled skips this function then.
                    const float w = std::clamp(float(r) + 0.5f - d, 0.f, 1.f);
                    m = std::max(m, g.At(sx, sy) * w);
                }
            o.a[static_cast<size_t>(y) * o.w + x] = m;
        }
    FindInk(o);
    return o;
}

void DrawGlyphs(Canvas& c, const Glyphs& g, int x0, int y0, const Shader& shade) {
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const float a = g.At(x, y);
            // The shader is asked for the colour at the pixel's centre, in canvas coordinates
            // rather than the mask's own.
            if (a > 0) c.Put(x0 + x, y0 + y, shade(float(x0 + x) + 0.5f, float(y0 + y) + 0.5f), a);
        }
}

void DrawGlyphs(Canvas& c, const Glyphs& g, int x0, int y0, Col colour, float opacity) {
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const float a = g.At(x, y) * opacity;
            if (a > 0) c.Put(x0 + x, y0 + y, colour, a);
        }
}

namespace {
// The top of the text box that puts the middle of the capitals at cy.
int TopFor(Face face, int pixels, float cy) {
    // The letter H stands for the capitals, so texts of one face and size share a baseline
    // whatever letters they hold. If its ink runs from row 5 to row 24, it is 20 high, and a cy of
    // 100 puts the top at 100 - 10 - 5 = 85.
    static std::map<std::pair<Face, int>, Glyphs> caps;
    auto it = caps.find({face, pixels});
    if (it == caps.end()) it = caps.emplace(std::make_pair(face, pixels), Text(face, pixels, "H")).first;
    const Glyphs& h = it->second;
    const float capTop = float(h.inkTop), capH = float(h.inkBottom - h.inkTop + 1);
    return static_cast<int>(std::lround(cy - capH / 2 - capTop));
}

void DrawStyled(Canvas& c, const Glyphs& g, int x, int y, const Lettering& st) {
    // Shadow, outline and fill are painted in that order, each over the last. The shadow is cast
    // by the outlined shape, not by the bare letters.
    const Glyphs o = st.outlineWidth > 0 ? Grow(g, st.outlineWidth) : g;
    const int r = st.outlineWidth;
    if (st.shadow > 0) DrawGlyphs(c, o, x - r + st.shadow, y - r + st.shadow, Rgb(0, 0, 0), st.shadowOpacity);
    if (r > 0) DrawGlyphs(c, o, x - r, y - r, st.outline);
    // The gradient spans this text's own ink, not its box. With y = 85 and ink rows 5 to 24 it
    // runs from 90 to 110, so row 100, sampled at 100.5, gets a mix of 0.525.
    const float top = float(y + g.inkTop), bottom = float(y + g.inkBottom + 1);
    DrawGlyphs(c, g, x, y, [&](float, float py) {
        return Mix(st.fill, st.fillBottom, std::clamp((py - top) / std::max(1.f, bottom - top), 0.f, 1.f));
    });
}
}  // namespace

void DrawCentred(Canvas& c, Face face, int pixels, const std::string& utf8, float cx, float cy, const Lettering& st) {
    const Glyphs g = Text(face, pixels, utf8);
    const float inkW = float(g.inkRight - g.inkLeft + 1);
    // Centres the ink and not the box: with ink columns 2 to 41 and cx = 100, x is 80 - 2 = 78 and
    // the ink covers 80 to 119.
    const int x = static_cast<int>(std::lround(cx - inkW / 2)) - g.inkLeft;
    const int y = TopFor(face, pixels, cy);
    DrawStyled(c, g, x, y, st);
}

int DrawLeft(Canvas& c, Face face, int pixels, const std::string& utf8, int left, float cy, const Lettering& st) {
    const Glyphs g = Text(face, pixels, utf8);
    const int x = left - g.inkLeft;
    const int y = TopFor(face, pixels, cy);
    DrawStyled(c, g, x, y, st);
    // Returns the column just after the last ink, where more text can follow; outline and shadow
    // are not counted.
    return x + g.inkRight + 1;
}

int DrawRight(Canvas& c, Face face, int pixels, const std::string& utf8, int right, float cy, const Lettering& st) {
    const Glyphs g = Text(face, pixels, utf8);
    // The right edge is exclusive: with right = 200 the last ink column is 199. The value returned
    // is the first ink column, so that something can be set to its left.
    const int x = right - 1 - g.inkRight;
    const int y = TopFor(face, pixels, cy);
    DrawStyled(c, g, x, y, st);
    return x + g.inkLeft;
}

int InkWidth(Face face, int pixels, const std::string& utf8) {
    const Glyphs g = Text(face, pixels, utf8);
    return g.inkRight - g.inkLeft + 1;
}

}  // namespace art
