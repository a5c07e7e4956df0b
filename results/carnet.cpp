// « Carnet de tir »: the best final score of every setting and the last
// rounds' scores, read from the shooting log, on a stall of varnished wood
// with brass trim, painted when the screen opens.
#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "input/regions.h"
#include "platform/errors.h"
#include "platform/palette.h"
#include "platform/text.h"
#include "results/carnet.h"
#include "results/shooting_log.h"
#include "shell/form1.h"

namespace sg {

namespace {

// The stall's colours, in the palette's cube.
constexpr uint8_t kWoodDark = CubeIndex(1, 0, 0), kWood = CubeIndex(2, 1, 0), kWoodLight = CubeIndex(3, 1, 0);
constexpr uint8_t kBrassLit = CubeIndex(5, 4, 2), kBrass = CubeIndex(4, 3, 1), kBrassDark = CubeIndex(3, 2, 0);
constexpr uint8_t kLacquer = CubeIndex(4, 0, 0), kLacquerDark = CubeIndex(3, 0, 0);
constexpr uint8_t kChartGrid = CubeIndex(4, 3, 1), kChartScope = kGreenIndex, kRule = GreyIndex(12);
// Text colours, 0x00BBGGRR.
constexpr uint32_t kCream = 0xCCFFFF, kGold = 0x66CCFF, kScoreGreen = kGreen;

// Mixes two numbers into a repeatable pseudo-random one. The arithmetic is unsigned, so overflow
// wraps, and the same pair gives the same result: the wood looks alike each time it is painted.
uint32_t Hash(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

void Fill(Surface& s, int x0, int y0, int x1, int y1, uint8_t c) { s.BltColorFill({x0, y0, x1, y1}, c); }

// Vertical planks with a grain that wanders down each of them.
void PaintWood(Surface& s) {
    constexpr int kPlank = 46;
    uint8_t* px = s.Pixels();
    for (int x = 0; x < s.Width(); ++x) {
        const int plank = x / kPlank;
        // One seed for all the columns of a plank, so its grain lines up from column to column
        // while the next plank gets its own.
        const uint32_t seed = Hash(static_cast<uint32_t>(plank), 7);
        for (int y = 0; y < s.Height(); ++y) {
            uint8_t c = kWood;
            if (x % kPlank == 0) {
                c = kBlackIndex;
            } else {
                // The shift, 0 to 4 columns, changes every 23 rows; that is what makes the grain
                // wander. A column 4 px into its plank, with a wave of 2 and seed % 7 of 3, falls
                // in lane (4 + 2 + 3) % 9 = 0 and is dark.
                const int wave = static_cast<int>(Hash(seed, static_cast<uint32_t>(y / 23)) % 5);
                const int lane = (x % kPlank + wave + static_cast<int>(seed % 7)) % 9;
                // Dark streaks run unbroken; light ones are decided in pieces of 9 rows, and a
                // piece whose hash divides by 3 is left as plain wood.
                if (lane == 0) c = kWoodDark;
                else if (lane == 4 && Hash(seed + 1, static_cast<uint32_t>(y / 9)) % 3 != 0) c = kWoodLight;
            }
            px[static_cast<size_t>(y) * s.Width() + x] = c;
        }
    }
}

// A black window in a brass moulding, lit from the top left.
void Well(Surface& s, int x0, int y0, int x1, int y1) {
    // Each fill covers the middle of the one before, so the order matters. The lit fill stops 1 px
    // short at the right and bottom, where the dark brass stays as the shadow. The moulding
    // reaches 4 px outside the rectangle given.
    Fill(s, x0 - 4, y0 - 4, x1 + 4, y1 + 4, kBlackIndex);
    Fill(s, x0 - 3, y0 - 3, x1 + 3, y1 + 3, kBrassDark);
    Fill(s, x0 - 3, y0 - 3, x1 + 2, y1 + 2, kBrassLit);
    Fill(s, x0 - 2, y0 - 2, x1 + 2, y1 + 2, kBrass);
    Fill(s, x0, y0, x1, y1, kBlackIndex);
}

// A red lacquered button in a brass rim, as the game's own.
void Button(Surface& s, int x0, int y0, int x1, int y1) {
    // The well is inset by 2 but its moulding spreads 4, so the rim reaches 2 px beyond the
    // button's own rectangle.
    Well(s, x0 + 2, y0 + 2, x1 - 2, y1 - 2);
    Fill(s, x0 + 2, y0 + 2, x1 - 2, y1 - 2, kLacquer);
    Fill(s, x0 + 2, (y0 + y1) / 2, x1 - 2, y1 - 2, kLacquerDark);
}

// "2027-01-03T..." as the player reads a date: "03/01/27".
std::string DayOf(const std::string& iso) {
    // Cuts at fixed places, and substr throws on a string too short for them. The dates drawn here
    // come from rounds whose date passed IsDate in shooting_log.cpp.
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(2, 2);
}

// A caption in the middle of a button, in the surface's font.
void DrawCentred(Surface& s, const Region& r, const std::string& text) {
    // The mask is made just to be measured. The font must be set on the surface before the call,
    // or the caption is centred for the wrong size.
    const auto mask = RenderText(s.CurrentFont().Name, s.CurrentFont().Size, text);
    s.DrawText(static_cast<long>((r.Left + r.Right - mask->w) / 2), static_cast<long>((r.Top + r.Bottom - mask->h) / 2),
               text, false);
}

// The chart's frame, in the page.
constexpr int kChartX0 = 66, kChartY0 = 392, kChartX1 = 770, kChartY1 = 520;
constexpr int kScopeColumn = 640;

}  // namespace

// Level 1 is at row 88 and level 5 at 272. The step of 46 leaves room for the date drawn 22 rows
// below each score.
int CellY(int level) { return 88 + 46 * (level - 1); }
int GridCellX(int lengthIndex) { return 170 + 100 * lengthIndex; }
int ScopeCellX() { return kScopeColumn; }

// Both ends start at 0, so 0 stays in range even if the scores all have one sign. With no rounds,
// or nothing but zeros, the ends are equal and top becomes 1, which keeps ChartY from dividing by
// zero.
ChartScale ScaleOf(const Carnet& c) {
    ChartScale s;
    for (const auto& p : c.last) {
        s.top = std::max<int>(s.top, p.final);
        s.bottom = std::min<int>(s.bottom, p.final);
    }
    if (s.top == s.bottom) s.top = s.bottom + 1;
    return s;
}

// Maps bottom to row 520 and top to row 392, higher scores being higher up. With a range of -100
// to 300, a score of 0 is at 520 - 100 * 128 / 400 = 488.
int ChartY(const ChartScale& s, int value) {
    return kChartY1 - static_cast<int>((static_cast<long>(value) - s.bottom) * (kChartY1 - kChartY0) / (s.top - s.bottom));
}

// A step of 14 leaves 4 px between bars 10 px wide. The 50th bar (i = 49) starts at 66 + 4 + 686 =
// 756 and ends before 766, inside the frame's right edge at 770.
int ChartBarX(size_t i) { return kChartX0 + 4 + static_cast<int>(i) * 14; }

std::shared_ptr<Surface> PaintCarnet(const Carnet& c) {
    auto page = std::make_shared<Surface>(kScreenW, kScreenH);
    Surface& s = *page;
    PaintWood(s);
    Well(s, 20, 50, 470, 330);
    Well(s, 490, 50, 780, 330);
    Well(s, 20, 350, 780, 528);
    Button(s, static_cast<int>(MenuButton.Left), static_cast<int>(MenuButton.Top), static_cast<int>(MenuButton.Right),
           static_cast<int>(MenuButton.Bottom));
    // The chart: a rule at 0, one bar a round from 0 to its score.
    const ChartScale scale = ScaleOf(c);
    const int zero = ChartY(scale, 0);
    // Painted before the bars, which cover it where they stand.
    Fill(s, kChartX0, zero, kChartX1, zero + 1, kRule);
    for (size_t i = 0; i < c.last.size(); ++i) {
        const int y = ChartY(scale, c.last[i].final), x = ChartBarX(i);
        const uint8_t colour = c.last[i].mode == 1 ? kChartGrid : kChartScope;
        // Taking the lesser and greater row lets a negative score hang below the rule. The extra
        // row keeps a score of 0 visible as a bar one pixel high.
        Fill(s, x, std::min(y, zero), x + 10, std::max(y, zero) + 1, colour);
    }
    // The legend's two squares, in the bars' colours; their captions are drawn at 365 and 366 in
    // the same order, hence the matching x positions.
    Fill(s, 600, 362, 612, 374, kChartGrid);
    Fill(s, 680, 362, 692, 374, kChartScope);
    // The headings never change while the screen is up: painted with it.
    const auto label = [&](uint32_t colour, int points, long x, long y, const std::string& text) {
        s.SetForeColor(colour);
        s.SetFont({"impact", points});
        s.DrawText(x, y, text, false);
    };
    label(kGold, 20, 30, 56, "Grille");
    label(kGold, 20, 500, 56, "Lunette");
    label(kGold, 20, 30, 356, "Les 50 dernières manches");
    for (int k = 0; k < 3; ++k) label(kCream, 20, GridCellX(k), 56, std::to_string(15 * (k + 1)) + " s");
    for (int level = 1; level <= 5; ++level) {
        label(kCream, 20, 30, CellY(level), "Niveau " + std::to_string(level));
        label(kCream, 20, 500, CellY(level), "Niveau " + std::to_string(level));
    }
    label(kCream, 14, 616, 360, "Grille");
    label(kCream, 14, 696, 360, "Lunette");
    return page;
}

std::shared_ptr<Surface> PaintCarnetButton() {
    const auto w = static_cast<int>(CarnetButton.Right - CarnetButton.Left);
    const auto h = static_cast<int>(CarnetButton.Bottom - CarnetButton.Top);
    auto b = std::make_shared<Surface>(w, h);
    Button(*b, 0, 0, w, h);
    return b;
}

// The tile is painted at the first call and kept in CarnetTile. The caption is drawn afresh on the
// back buffer each time, after TextStyle, since DrawCentred measures with the current font.
void Form1::DrawCarnetButton() {
    if (!CarnetTile) CarnetTile = PaintCarnetButton();
    Backbuffer->BltFast(static_cast<long>(CarnetButton.Left), static_cast<long>(CarnetButton.Top), *CarnetTile,
                        MakeRect(0, 0, 0, 0), kBltWait);
    TextStyle(kCream, 20);
    DrawCentred(*Backbuffer, CarnetButton, "Carnet de tir");
}

// Reads the log once, on opening, and prepares the page and texts before the loop, so frames just
// copy and draw. At least one frame is shown even if QuitToMenu is already true.
void Form1::ShowCarnet() {
    const Carnet c = ReadCarnet(ShootingLogPath());
    const auto page = PaintCarnet(c);
    const ChartScale scale = ScaleOf(c);
    std::string note;
    // The first case that holds wins. Another version is named only when it left no readable
    // round; if some rounds were read, the count of ignored lines is shown instead, or no note
    // when none was ignored.
    if (c.unreadable) note = "Carnet illisible";
    else if (c.otherVersion && c.last.empty() && c.leftOut > 0) note = "Carnet d'une autre version";
    else if (c.leftOut > 0) note = "Lignes ignorées : " + Str(static_cast<long>(c.leftOut));
    else if (c.headerMissing) note = "Carnet sans en-tête";
    // Every text of the screen, made once and drawn in runs of one style.
    struct Line {
        uint32_t colour;
        int points;
        long x, y;
        std::string text;
    };
    std::vector<Line> lines;
    const auto add = [&](uint32_t colour, int points, long x, long y, std::string text) {
        lines.push_back({colour, points, x, y, std::move(text)});
    };
    const auto centred = [&](uint32_t colour, int points, const Region& r, const std::string& text) {
        const auto mask = RenderText("impact", points, text);
        add(colour, points, static_cast<long>((r.Left + r.Right - mask->w) / 2),
            static_cast<long>((r.Top + r.Bottom - mask->h) / 2), text);
    };
    const auto score = [&](long x, long y, const std::optional<Carnet::Best>& best) {
        add(kScoreGreen, 20, x, y, best ? Str(best->final) : "-");
        if (best) add(kCream, 14, x, y + 22, DayOf(best->date));
    };
    add(kGold, 25, 330, 8, "Carnet de tir");
    for (int level = 1; level <= 5; ++level) {
        for (int k = 0; k < 3; ++k) score(GridCellX(k), CellY(level), c.grid[static_cast<size_t>(level - 1)][static_cast<size_t>(k)]);
        score(kScopeColumn, CellY(level), c.scope[static_cast<size_t>(level - 1)]);
    }
    if (c.last.empty()) {
        add(kCream, 14, 330, 440, "Aucune manche");
    } else {
        // The top and bottom of the range, and 0 where it stands clear of both.
        const int zero = ChartY(scale, 0);
        add(kCream, 14, 28, ChartY(scale, scale.top) - 8, Str(scale.top));
        add(kCream, 14, 28, ChartY(scale, scale.bottom) - 8, Str(scale.bottom));
        // The 0 needs more than 16 rows of clearance on both sides, or the labels would run
        // together. With a range of -100 to 300 it is 96 and 32 rows away and is drawn; with no
        // negative score the bottom label is already 0.
        if (zero - ChartY(scale, scale.top) > 16 && ChartY(scale, scale.bottom) - zero > 16)
            add(kCream, 14, 28, zero - 8, "0");
    }
    centred(kCream, 20, MenuButton, "Menu");
    if (!note.empty()) add(kCream, 20, 290, 550, note);
    // Brings texts of the same colour and size together, so that the loop below changes style once
    // a run rather than once a text.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return std::tie(a.colour, a.points) < std::tie(b.colour, b.points); });

    do {
        PumpEvents();
        Backbuffer->BltFast(0, 0, *page, MakeRect(0, 0, 0, 0), kBltWait);
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            // The first line sets the style in every frame, because the previous frame ended with
            // the last run's style.
            if (i == 0 || l.colour != lines[i - 1].colour || l.points != lines[i - 1].points) TextStyle(l.colour, l.points);
            Backbuffer->DrawText(l.x, l.y, l.text, false);
        }
        // Events are taken in again just before the sight is drawn, so it follows the latest
        // pointer position. The sight comes last to lie over the page and its texts.
        PumpEvents();
        Backbuffer->BltFast(RoundHalfEven(MouseX - 25), RoundHalfEven(MouseY - 25), *Mire, MakeRect(0, 0, 0, 0),
                            kBltWaitSrcColorKey);
        Primary->Flip(nullptr, 1);
        PumpEvents();
    } while (!QuitToMenu);
}

}  // namespace sg
