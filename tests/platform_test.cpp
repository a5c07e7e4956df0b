// The platform layer: blits, boxes and text on 8-bit surfaces, the colours,
// the timer, the random numbers, file names, and the picture and sound
// readers on good and malformed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/directx.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/headless/headless_host.h"
#include "platform/palette.h"
#include "platform/system/data_folder.h"
#include "platform/text.h"
#include "tests/fixtures.h"

using namespace sgtest;
using sg::Rect;
using sg::Surface;
namespace fs = std::filesystem;

namespace {

// The values are 0x00BBGGRR, with red in the low byte, so 16711680 (0xFF0000) is blue and 65280
// (0x00FF00) is green.
constexpr uint32_t kGreen = 65280, kBlue = 16711680, kMagenta = 16711935;

// Treats the pixels as one run of width times height bytes, with no gap between rows. The cast
// comes before the multiplication so that the product is computed as size_t.
void Fill(Surface& s, uint8_t v) { std::fill_n(s.Pixels(), static_cast<size_t>(s.Width()) * s.Height(), v); }

// A picture whose every pixel tells where it came from (never 0).
Surface Pattern(int w, int h) {
    // The sum modulo 200, plus 1, gives 1 to 200: (0, 0) is 1, (1, 0) is 8 and (0, 1) is 14. Up to
    // 12 x 10 no value repeats, since the sum stays below 200 and two pixels could only agree if
    // they were 13 columns apart. Larger patterns do repeat values, but neighbouring pixels still
    // differ.
    Surface s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.Pixels()[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x * 7 + y * 13) % 200 + 1);
    return s;
}

// Checks every pixel of s against want(x, y); reports the first few wrong ones.
void ExpectPixels(const Surface& s, const std::function<uint8_t(int, int)>& want, const std::string& what) {
    // The counter goes up only on a mismatch, because && stops early when the pixels agree. The
    // fourth and later wrong pixels are counted but not printed, so a blit that fails completely
    // does not flood the log.
    int wrong = 0;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.At(x, y) != want(x, y) && ++wrong <= 3)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << int{s.At(x, y)} << ", want "
                              << int{want(x, y)};
    // The total still fails the test and shows how many pixels were wrong beyond the three
    // printed.
    EXPECT_EQ(wrong, 0) << what;
}

}  // namespace

// ---- blits -------------------------------------------------------------------

TEST(SurfaceBlt, KeyedBlitLeavesKeyPixelsUntouchedPlainBlitCopiesThem) {
    // Ground 9 cannot be mistaken for a copied pixel: a pattern this small gives 7x + 13y + 1, and
    // 7x + 13y is never 8.
    const uint8_t key = sg::kMagentaIndex, ground = 9;
    Surface src = Pattern(5, 4);
    // Seven of the 20 pixels become the key, at 0, 3, 6 and so on to 18. As a row is 5 wide, the
    // keyed column shifts from row to row.
    for (int i = 0; i < 20; i += 3) src.Pixels()[i] = key;
    // Low and high ends are the same, so the key is a single index. It stays set for both rounds,
    // so the plain blit must ignore it because its flag does not ask for keying.
    src.SetColorKey(sg::kColorKeySrcBlt, {key, key});
    for (int flags : {sg::kBltWait, sg::kBltWaitSrcColorKey}) {
        Surface d(12, 10);
        Fill(d, ground);
        EXPECT_EQ(d.BltFast(3, 2, src, Rect{}, flags), 0);
        ExpectPixels(
            d,
            [&](int x, int y) -> uint8_t {
                // The 5 x 4 picture placed at (3, 2) covers x 3 to 7 and y 2 to 5.
                if (x < 3 || y < 2 || x >= 8 || y >= 6) return ground;
                const uint8_t s = src.At(x - 3, y - 2);
                return flags == sg::kBltWaitSrcColorKey && s == key ? ground : s;
            },
            "flags " + std::to_string(flags));
    }
}

// Copied onto itself, overlapping, a surface reads its pixels as they were.
TEST(SurfaceBlt, ACopyOntoItselfReadsThePixelsAsTheyWere) {
    // A separate copy kept as the reference, because each round overwrites its own surface while
    // reading from it.
    const Surface was = Pattern(12, 10);
    // The moves point in opposite directions on purpose. A simple forward copy would read pixels
    // it had already overwritten when moving by (2, 1), and a backward copy would do so for (-1,
    // -2).
    for (const auto& [moveX, moveY] : {std::pair{2, 1}, {-1, -2}, {0, 3}}) {
        const int dx = moveX, dy = moveY;  // clang before 16 captures no structured binding
        Surface d = was;
        d.BltFast(dx, dy, d, Rect{}, sg::kBltWait);
        ExpectPixels(
            d,
            [&](int x, int y) {
                const int sx = x - dx, sy = y - dy;
                // Pixels the moved picture does not reach keep their old value. Moved by (2, 1),
                // pixel (2, 1) takes the old (0, 0), while (0, 0) itself stays.
                return sx >= 0 && sy >= 0 && sx < 12 && sy < 10 ? was.At(sx, sy) : was.At(x, y);
            },
            "moved by " + std::to_string(dx) + ", " + std::to_string(dy));
    }
}

// Left and top are inside the rectangle, right and bottom just outside, so {1, 2, 4, 5} is 3 x 3
// pixels. A rectangle that is empty, reversed or reaches past the picture draws nothing at all: it
// is not cut down to the part that fits. The one exception is all zeros, which stands for the
// whole picture.
TEST(SurfaceBlt, SourceRectangles) {
    const Surface src = Pattern(6, 5);
    struct Row {
        const char* name;
        Rect r;
        bool draws;
    } const rows[] = {
        {"all zero: the whole picture", {0, 0, 0, 0}, true},
        {"a part", {1, 2, 4, 5}, true},
        {"the whole picture spelled out", {0, 0, 6, 5}, true},
        {"zero width", {2, 0, 2, 5}, false},
        {"zero height", {0, 3, 6, 3}, false},
        {"right before left", {4, 0, 1, 5}, false},
        {"negative left", {-1, 0, 3, 3}, false},
        {"negative top", {0, -2, 3, 3}, false},
        {"right past the picture", {0, 0, 7, 5}, false},
        {"bottom past the picture", {0, 0, 6, 6}, false},
        {"wholly outside", {10, 10, 12, 12}, false},
    };
    for (const Row& row : rows) {
        Surface d(20, 20);
        Fill(d, 9);
        // Starts at a value the blit should not return, so a throw also fails the comparison below
        // instead of passing on a leftover 0.
        int result = -1;
        EXPECT_NO_THROW(result = d.BltFast(4, 3, src, row.r, sg::kBltWaitSrcColorKey)) << row.name;
        // A rectangle that draws nothing still returns 0, so callers cannot tell from the result
        // whether pixels were copied.
        EXPECT_EQ(result, 0) << row.name;
        // All four fields must be zero for the special meaning; {0, 3, 6, 3} has two zeros and is
        // merely empty.
        const bool whole = row.r.left == 0 && row.r.top == 0 && row.r.right == 0 && row.r.bottom == 0;
        const Rect r = whole ? Rect{0, 0, 6, 5} : row.r;
        ExpectPixels(
            d,
            [&](int x, int y) -> uint8_t {
                // Maps a destination pixel back to its source. For {1, 2, 4, 5}, destination (4,
                // 3) reads source (1, 2) and (6, 5) reads (3, 4).
                const int sx = x - 4 + r.left, sy = y - 3 + r.top;
                // For the refused rectangles the whole surface must still be ground, including the
                // place where a clipped copy would have landed.
                if (!row.draws || sx < r.left || sy < r.top || sx >= r.right || sy >= r.bottom) return 9;
                return src.At(sx, sy);
            },
            row.name);
    }
}

// Unlike a bad source rectangle, a destination off the surface is clipped. At (780, -49) just the
// picture's last row, 49, is left and lands on row 0; at (-50, 0) the picture ends right before
// column 0 and nothing shows.
TEST(SurfaceBlt, DestinationsOffTheBackBufferDrawTheVisiblePart) {
    const Surface src = Pattern(50, 50);  // a crosshair's size
    struct Row {
        long x, y;
    } const rows[] = {{-25, -25}, {775, 575}, {790, 590}, {-10, 580}, {780, -49}, {-50, 0}, {800, 600}, {0, 600}};
    // One large surface serves all positions, so it has to be cleared before each blit or the
    // previous picture would count as wrong pixels. Clearing to 0 works because Pattern never
    // yields 0.
    Surface d(sg::kScreenW, sg::kScreenH);
    for (const Row& row : rows) {
        Fill(d, 0);
        EXPECT_NO_THROW(d.BltFast(row.x, row.y, src, Rect{}, sg::kBltWait));
        ExpectPixels(
            d,
            [&](int x, int y) -> uint8_t {
                // The destination fields are long, so the subtraction is done in long and cast
                // back only once the result is known to lie within 0 to 49.
                const long sx = x - row.x, sy = y - row.y;
                return sx >= 0 && sy >= 0 && sx < 50 && sy < 50 ? src.At(static_cast<int>(sx), static_cast<int>(sy))
                                                                 : 0;
            },
            "at (" + std::to_string(row.x) + ", " + std::to_string(row.y) + ")");
    }
}

// ---- boxes -------------------------------------------------------------------

TEST(SurfaceBox, HollowDrawsOnlyTheOutlineFilledFillsTheInside) {
    const uint8_t ground = 9, fore = sg::ColorToIndex(kBlue);
    // Style 1 is hollow and style 0 is filled.
    for (int style : {1, 0}) {
        Surface s(12, 10);
        Fill(s, ground);
        s.SetForeColor(kBlue);
        // The fill colour is set for the hollow box too, so the test notices if style 1 paints the
        // inside black rather than leaving the ground.
        s.SetFillColor(0);
        s.SetFillStyle(style);
        s.DrawBox(2, 1, 9, 7);
        ExpectPixels(
            s,
            [&](int x, int y) -> uint8_t {
                // Right 9 and bottom 7 are exclusive: the box covers x 2 to 8 and y 1 to 6, so its
                // outline runs along columns 2 and 8 and rows 1 and 6.
                const bool in = x >= 2 && x < 9 && y >= 1 && y < 7;
                if (!in) return ground;
                if (x == 2 || x == 8 || y == 1 || y == 6) return fore;
                return style == 0 ? sg::kBlackIndex : ground;
            },
            "fill style " + std::to_string(style));
    }
}

// A box given the full width and height has its right and bottom outline on the last column and
// row of the surface. If those two bounds were inclusive, the lines would fall outside and the
// fill would reach the edge.
TEST(SurfaceBox, RightAndBottomLieJustOutside) {
    Surface s(sg::kScreenW, sg::kScreenH);
    Fill(s, 9);
    s.SetForeColor(kGreen);
    s.SetFillColor(0);
    s.SetFillStyle(0);
    s.DrawBox(0, 0, sg::kScreenW, sg::kScreenH);
    ExpectPixels(
        s,
        [](int x, int y) -> uint8_t {
            const bool edge = x == 0 || y == 0 || x == sg::kScreenW - 1 || y == sg::kScreenH - 1;
            return edge ? sg::kGreenIndex : sg::kBlackIndex;
        },
        "the whole screen");
}

TEST(SurfaceBox, BoxesPartlyOffTheSurfaceAreClipped) {
    Surface s(10, 10);
    Fill(s, 9);
    s.SetForeColor(kGreen);
    s.SetFillColor(kBlue);
    s.SetFillStyle(0);
    s.DrawBox(-5, -5, 5, 5);
    ExpectPixels(
        s,
        [](int x, int y) -> uint8_t {
            // The box ends at 5, so its right and bottom outline are column 4 and row 4. Its left
            // and top outline lie off the surface and must not be pulled in to the border: pixel
            // (0, 0) is fill, not outline.
            if (x > 4 || y > 4) return 9;
            return x == 4 || y == 4 ? sg::kGreenIndex : sg::kBlueIndex;
        },
        "the top-left quarter");
    // The outline is out of sight on all four sides, so only fill remains. The box is
    // 2,000,000,000 pixels wide, which still fits a 32-bit int, but drawing has to be clipped
    // before it loops, or this call would practically never end.
    s.DrawBox(-1'000'000'000, -1'000'000'000, 1'000'000'000, 1'000'000'000);
    ExpectPixels(s, [](int, int) { return sg::kBlueIndex; }, "a box round the whole surface");
}

// ---- text --------------------------------------------------------------------

TEST(SurfaceText, RecordsTheTextAndInksItAtItsTopLeftCorner) {
    Surface s(sg::kScreenW, sg::kScreenH);
    // Colour and font are state on the surface that DrawText picks up, so both must be set before
    // it is called.
    s.SetForeColor(kGreen);
    s.SetFont({"impact", 25});
    s.DrawText(100, 200, "Temps restant", false);
    // An assertion that stops the test, because the next line takes a reference to the first
    // entry.
    ASSERT_EQ(s.Texts().size(), 1u);
    const sg::DrawnText& t = s.Texts()[0];
    EXPECT_EQ(t.text, "Temps restant");
    EXPECT_EQ(t.x, 100);
    EXPECT_EQ(t.y, 200);
    // The record keeps the colour as it was set, not the palette index that was drawn.
    EXPECT_EQ(t.color, kGreen);
    EXPECT_EQ(t.points, 25);
    // The starting values are the far ends, so a surface with no ink leaves minX at the screen
    // width and fails the upper bounds below.
    int minX = sg::kScreenW, minY = sg::kScreenH, maxX = -1, others = 0;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            if (s.At(x, y) == sg::kGreenIndex) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
            } else if (s.At(x, y) != 0) {
                // Counts pixels that are neither ink nor the 0 of a new surface. Expecting none
                // also means the letters have no blended edge pixels in other indices.
                ++others;
            }
        }
    EXPECT_EQ(others, 0) << "the background stays as it was";
    // The ink must not start before the given corner, but some slack is allowed after it: 6 pixels
    // for the space left of the first letter and 15 for the space above the capitals.
    EXPECT_GE(minX, 100);
    EXPECT_LE(minX, 106);
    EXPECT_GE(minY, 200);
    EXPECT_LE(minY, 215);
    EXPECT_GT(maxX, 200) << "a dozen letters at 25 points";
}

TEST(SurfaceText, PointsAreScaledAtNinetySixDotsPerInch) {
    // A 72-point digit is about 96 pixels to the em at 96 dpi, and 72 at 72 dpi;
    // a digit's ink is some three quarters of the em.
    Surface s(sg::kScreenW, sg::kScreenH);
    s.SetForeColor(kGreen);
    s.SetFont({"impact", 72});
    s.DrawText(300, 200, "5", false);
    int top = sg::kScreenH, bottom = -1;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.At(x, y) == sg::kGreenIndex) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Three quarters of the em is about 72 pixels at 96 dpi but about 54 at 72 dpi, so the lower
    // bound of 60 tells the two scales apart. With no ink at all the height comes out negative and
    // fails here too.
    EXPECT_GT(bottom - top + 1, 60);
    EXPECT_LT(bottom - top + 1, 96);
}

TEST(SurfaceText, TheFaceFoundHasTheAccentedLetters) {
    // A face without them draws one and the same box for every missing letter.
    const std::vector<std::string> letters = {"e", "é", "è", "a", "à", "u", "ù"};
    // Compares each letter with those after it, 21 pairs for seven letters. Two identical masks
    // mean the face lacks at least one of the letters or drops its accent.
    for (size_t i = 0; i < letters.size(); ++i) {
        const auto a = sg::RenderText("impact", 25, letters[i]);
        // A blank mask would differ from the inked ones and slip through the comparison, so some
        // ink is required first.
        EXPECT_GT(std::count(a->on.begin(), a->on.end(), 1), 0) << letters[i];
        for (size_t j = i + 1; j < letters.size(); ++j) {
            const auto b = sg::RenderText("impact", 25, letters[j]);
            EXPECT_FALSE(a->w == b->w && a->h == b->h && a->on == b->on) << letters[i] << " and " << letters[j];
        }
    }
    Surface s(200, 60);
    s.SetForeColor(kMagenta);
    s.SetFont({"impact", 20});
    s.DrawText(2, 2, "é è à ù", false);
    // Runs accented text through the drawing path as well, since the checks above look at the
    // masks alone.
    EXPECT_GT(std::count(s.Pixels(), s.Pixels() + 200 * 60, sg::kMagentaIndex), 20);
}

TEST(SurfaceText, AMaskHeldStaysWholeWhileTheCacheIsEmptied) {
    const auto held = sg::RenderText("impact", 25, "Jouer");
    // Copies the mask's contents, not the pointer, so there is something independent to compare
    // with after the cache has turned over.
    const sg::TextMask before = *held;
    ASSERT_GT(std::count(before.on.begin(), before.on.end(), 1), 0);
    // More distinct texts than the cache keeps, each one drawn once.
    for (int i = 0; i < 2100; ++i) sg::RenderText("impact", 8, std::to_string(i));
    // The returned handle has to keep its mask alive and unchanged by itself. If the cache were
    // the sole owner, dropping the entry would leave this pointer dangling.
    EXPECT_EQ(held->w, before.w);
    EXPECT_EQ(held->h, before.h);
    EXPECT_EQ(held->on, before.on);
}

// ---- colours -----------------------------------------------------------------

TEST(PlatformColours, TheGameColoursAreExactOthersTakeTheNearest) {
    struct Exact {
        uint32_t colour;
        uint8_t index;
        sg::Rgb rgb;
    } const exact[] = {{0, sg::kBlackIndex, {0, 0, 0}},
                       {kGreen, sg::kGreenIndex, {0, 255, 0}},
                       {kBlue, sg::kBlueIndex, {0, 0, 255}},
                       {kMagenta, sg::kMagentaIndex, {255, 0, 255}}};
    std::set<uint8_t> distinct;
    for (const Exact& e : exact) {
        // Checked in both directions: the colour maps to the index, and the palette entry at that
        // index is exactly that colour, not just a close one.
        EXPECT_EQ(sg::ColorToIndex(e.colour), e.index) << e.colour;
        const sg::Rgb p = sg::Palette()[e.index];
        EXPECT_TRUE(p.r == e.rgb.r && p.g == e.rgb.g && p.b == e.rgb.b) << e.colour;
        distinct.insert(e.index);
    }
    // Four different indices, so no two of the constants share an entry.
    EXPECT_EQ(distinct.size(), 4u);
    // 0x00BBGGRR: red is the low byte.
    EXPECT_EQ(sg::ColorToIndex(0x000205FA), sg::CubeIndex(5, 0, 0));
    // Red 252, green 3 and blue 250 is not exact magenta, yet it lands on the magenta index.
    // Picture colours this close to magenta therefore become key pixels.
    EXPECT_EQ(sg::ColorToIndex(0x00FA03FC), sg::kMagentaIndex);
    EXPECT_EQ(sg::NearestIndex({250, 2, 252}), sg::kMagentaIndex);
    // The cube need not hold 128 exactly, so the result may be off by up to 4, but its three
    // channels must be equal or the grey would be tinted.
    const sg::Rgb grey = sg::Palette()[sg::ColorToIndex(0x00808080)];
    EXPECT_TRUE(grey.r == grey.g && grey.g == grey.b);
    EXPECT_NEAR(grey.r, 128, 4);
}

// ---- the timer ---------------------------------------------------------------

namespace {
// A window on the virtual clock, counting timer ticks.
struct TimerRig {
    // Members are initialised in the order they are declared: the window takes the host and start
    // reads the host's clock, so the host has to come first.
    sg::HeadlessHost host{"."};
    sg::Window window{host};
    uint64_t start = host.now;
    int ticks = 0;
    TimerRig() {
        sg::WindowHandlers h;
        // The handler holds this rig's address, so a rig must stay where it was built and not be
        // copied or moved while its window is in use.
        h.timer = [this] { ++ticks; };
        window.SetHandlers(h);
    }
    sg::Timer& timer() { return window.timer(); }
    // Pumps at ms after the start.
    int PumpAt(uint64_t ms) {
        // Sets the clock to an absolute offset from the start, not a step from the last call, so
        // calling twice with the same ms moves no time. Ticks are delivered by PumpEvents; the
        // return value is the running total, not the ticks of this call.
        host.now = start + ms;
        window.PumpEvents();
        return ticks;
    }
};
}  // namespace

// By 3500 ms three periods of 1000 have passed, yet one tick arrives. The second pump at the same
// time shows that the other two were dropped and not queued.
TEST(Timer, TicksThatFallDueTogetherMergeIntoOne) {
    TimerRig t;
    t.timer().SetEnabled(true);
    EXPECT_EQ(t.PumpAt(3500), 1);
    EXPECT_EQ(t.PumpAt(3500), 1);
}

TEST(Timer, SwitchingOnAgainStartsAWholePeriod) {
    TimerRig t;
    t.timer().SetEnabled(true);
    EXPECT_EQ(t.PumpAt(999), 0);
    EXPECT_EQ(t.PumpAt(1000), 1);
    t.PumpAt(1500);
    // Enabling a timer that is already on restarts its period: the tick due at 2000 is given up
    // and the next is due at 1500 + 1000 = 2500.
    t.timer().SetEnabled(true);  // already on
    EXPECT_EQ(t.PumpAt(2000), 1);
    EXPECT_EQ(t.PumpAt(2499), 1);
    EXPECT_EQ(t.PumpAt(2500), 2);
}

TEST(Timer, ALittleLateKeepsTheBeatAfterAStallAWholePeriodFollows) {
    TimerRig t;
    t.timer().SetEnabled(true);
    // The tick comes 40 ms late but the next stays due at 2000, not 2040, so small delays do not
    // add up.
    EXPECT_EQ(t.PumpAt(1040), 1);  // a frame late
    EXPECT_EQ(t.PumpAt(1999), 1);
    EXPECT_EQ(t.PumpAt(2000), 2);
    // The tick due at 3000 is 1990 ms late. Here the old beat is abandoned and a new period counts
    // from 4990, making the next tick due at 5990 rather than 5000 or 6000.
    EXPECT_EQ(t.PumpAt(4990), 3);  // after a stall, just before the next would have been due
    EXPECT_EQ(t.PumpAt(5000), 3);
    EXPECT_EQ(t.PumpAt(5989), 3);
    EXPECT_EQ(t.PumpAt(5990), 4);
}

TEST(Timer, OffMeansNoTickAndNoBacklog) {
    TimerRig t;
    EXPECT_EQ(t.PumpAt(10'000), 0);  // never switched on
    t.timer().SetEnabled(true);
    // Half a period is used up before the timer goes off. That half is forgotten: switched on at
    // 20,000 it waits until 21,000, not 20,500.
    t.PumpAt(10'500);
    t.timer().SetEnabled(false);
    EXPECT_EQ(t.PumpAt(20'000), 0);
    t.timer().SetEnabled(true);
    // The time spent switched off, nearly ten periods, brings no ticks when the timer comes back
    // on.
    EXPECT_EQ(t.PumpAt(20'999), 0);
    EXPECT_EQ(t.PumpAt(21'000), 1);
}

// ---- random numbers ----------------------------------------------------------

TEST(HeadlessHost, TheCalendarMovesOnWithTheVirtualClockAcrossDaysMonthsAndYears) {
    sg::HeadlessHost host("");
    host.SetDate({2027, 12, 31, 23, 59, 59, 500, -300});
    // 500 + 700 is 1200 ms: one second is carried and 200 ms remain. That second carries through
    // minute, hour, day, month and year, while the UTC offset of -300 minutes stays as set.
    host.now += 700;
    const sg::LocalTime t = host.LocalNow();
    EXPECT_EQ((std::array{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond, t.utcOffsetMinutes}),
              (std::array{2028, 1, 1, 0, 0, 0, 200, -300}));
    host.SetDate({2028, 2, 28, 12, 0, 0, 0, 0});
    // 86,400,000 ms is exactly one day, so noon on 28 February becomes noon on the 29th.
    host.now += 86'400'000;
    EXPECT_EQ(host.LocalNow().day, 29);  // a leap year
}

TEST(Random, ReseedsAtOneClockReadingStillGiveFreshNumbers) {
    sg::Random r;
    std::set<double> seen;
    for (int i = 0; i < 1000; ++i) {
        // The seed is the same each time, so a generator that took its state from the seed alone
        // would repeat its first number. Reseed has to mix in the state it already has.
        r.Reseed(43200.0f);
        const double v = r.Next();
        EXPECT_GE(v, 0.0);
        EXPECT_LT(v, 1.0);
        seen.insert(v);
    }
    // A set drops duplicates, so its size is 1000 only if no two numbers were equal.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Random, NextIsUniformInZeroToOne) {
    sg::Random r;
    r.Reseed(0.0f);
    int buckets[10] = {};
    for (int i = 0; i < 100'000; ++i) {
        const double v = r.Next();
        // These stop the test instead of just recording a failure, because the value is used as an
        // array index next: 1.0 would give bucket 10, one past the end.
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        ++buckets[static_cast<int>(v * 10)];
    }
    // Each bucket expects 10,000 hits with a standard deviation of about 95, so a margin of 500 is
    // over five deviations and a fair generator will practically not fail by chance.
    for (int b : buckets) {
        EXPECT_GT(b, 9'500);
        EXPECT_LT(b, 10'500);
    }
}

// ---- file names --------------------------------------------------------------

TEST(PlatformPaths, NamesMatchWithoutRegardToCaseAndBackslashesSeparate) {
    TempDir d;
    const std::string sep = sgtest::kSeparator;
    fs::create_directory(sgtest::FsPath(d.path + "/Sons Été"));
    WriteBytes(d.path + "/Fire.WAV", {1});
    WriteBytes(d.path + "/Sons Été/Reload.Wav", {2});
    // The result carries the spelling found on disk, not the one asked for. The leading separator
    // is taken as relative to the folder, not as the root of the file system.
    EXPECT_EQ(sg::ResolvePath(d.path, "\\fire.wav"), d.path + sep + "Fire.WAV");
    EXPECT_EQ(sg::ResolvePath(d.path, "\\FIRE.wav"), d.path + sep + "Fire.WAV");
    // Matching without regard to case applies to folders in the middle of the path as well as to
    // the file name. The accented letters are spelled alike on both sides, so the test does not
    // ask for case folding beyond plain letters.
    EXPECT_EQ(sg::ResolvePath(d.path, "\\SONS Été\\reload.WAV"), d.path + sep + "Sons Été" + sep + "Reload.Wav");
    EXPECT_EQ(sg::ResolvePath(d.path, "/sons Été/RELOAD.wav"), d.path + sep + "Sons Été" + sep + "Reload.Wav");
}

TEST(PlatformPaths, TheExactSpellingWinsWhereTwoFilesDifferOnlyInCase) {
    TempDir d;
    // The files get different contents so the check below can tell whether they are two. Where
    // case is ignored, the second write replaces the first and save.dat reads back as 4, which
    // skips the test.
    WriteBytes(d.path + "/save.dat", {3});
    WriteBytes(d.path + "/SAVE.DAT", {4});
    if (ReadBytes(d.path + "/save.dat") != std::vector<uint8_t>{3})
        GTEST_SKIP() << "this system's folders hold one file for both spellings";
    EXPECT_EQ(sg::ResolvePath(d.path, "\\SAVE.DAT"), d.path + "/SAVE.DAT");
    EXPECT_EQ(sg::ResolvePath(d.path, "\\save.dat"), d.path + "/save.dat");
}

TEST(PlatformPaths, AMissingFileResolvesToAPathThatCanBeCreated) {
    TempDir d;
    const std::string p = sg::ResolvePath(d.path, "\\Save.dat");
    // With nothing to match, the name is kept as the caller spelled it, and only the separator is
    // turned into the system's own.
    EXPECT_EQ(p, d.path + sgtest::kSeparator + "Save.dat");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the next line looks for it.
    std::ofstream(sgtest::FsPath(p)) << "x";
    EXPECT_TRUE(fs::is_regular_file(sgtest::FsPath(d.path + "/Save.dat")));
    // Once the file exists, another spelling finds it instead of naming a second file, so a later
    // save goes to the same place.
    EXPECT_EQ(sg::ResolvePath(d.path, "\\SAVE.dat"), p);
}

// ---- pictures ----------------------------------------------------------------

namespace {

// Appends the low 16 bits, low byte first; higher bits are dropped by the casts.
void Le16(std::vector<uint8_t>& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
// Two halves, low one first: 0x12345678 is appended as 78 56 34 12.
void Le32(std::vector<uint8_t>& b, uint32_t v) {
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}
// Overwrites bytes in place without changing the length, which lets a finished file be given a
// single wrong field. The position must already exist in the vector.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// Where the fields of a BMP with a 40-byte (or larger) header sit.
constexpr size_t kOffsetAt = 10, kDibAt = 14, kWidthAt = 18, kHeightAt = 22, kDepthAt = 28, kCompressionAt = 30,
                 kColoursAt = 46;

// A w x h BMP of the given depth: palette entries and an index per pixel
// (depths up to 8), or the palette's colours written out (16, 24, 32).
std::vector<uint8_t> MakeBmp(int w, int h, int bpp, const std::vector<sg::Rgb>& palette,
                             const std::function<int(int, int)>& index, uint32_t dib = 40, bool topDown = false) {
    std::vector<uint8_t> pal;
    if (bpp <= 8) {
        // The core header has no colour count: its palette is always full.
        const size_t n = dib == 12 ? (size_t{1} << bpp) : palette.size();
        for (size_t i = 0; i < n; ++i) {
            // Entries past the given colours are filled with black, which happens just for the
            // core header's full palette.
            const sg::Rgb c = i < palette.size() ? palette[i] : sg::Rgb{0, 0, 0};
            // Colours are stored blue, green, red. The larger headers add a fourth byte per entry,
            // while the core header's entries are three bytes.
            pal.insert(pal.end(), {c.b, c.g, c.r});
            if (dib != 12) pal.push_back(0);
        }
    }
    // Rounds a row up to whole groups of four bytes. Five pixels at 24 bits are 120 bits: (120 +
    // 31) / 32 is 4, times 4 gives 16 bytes for 15 bytes of pixels.
    const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
    std::vector<uint8_t> pixels;
    for (int row = 0; row < h; ++row) {
        // Rows are normally stored bottom first, so with h = 3 the first row written is y = 2.
        const int y = topDown ? row : h - 1 - row;
        std::vector<uint8_t> line;
        uint32_t acc = 0;
        int nbits = 0;
        for (int x = 0; x < w; ++x) {
            const int i = index(x, y);
            if (bpp <= 8) {
                // Packs from the high bits down: 4-bit indices 1 and 2 make 0x12. The index is not
                // masked, so callers must keep it within the depth, or it spills into the pixel
                // before it.
                acc = (acc << bpp) | static_cast<uint32_t>(i);
                nbits += bpp;
                if (nbits == 8) {
                    line.push_back(static_cast<uint8_t>(acc));
                    acc = 0;
                    nbits = 0;
                }
                continue;
            }
            // From 16 bits up the index merely selects a colour to write out, so it must lie
            // inside the palette passed in; there is no fallback to black here.
            const sg::Rgb c = palette[static_cast<size_t>(i)];
            if (bpp == 16) {
                // Five bits per channel with red on top and the highest bit unused: magenta
                // becomes 31 << 10 | 31, or 0x7C1F.
                Le16(line, (uint32_t{c.r} >> 3) << 10 | (uint32_t{c.g} >> 3) << 5 | (uint32_t{c.b} >> 3));
            } else {
                line.insert(line.end(), {c.b, c.g, c.r});
                if (bpp == 32) line.push_back(0);
            }
        }
        // Moves a part-filled byte up to the high bits. Five 1-bit pixels are shifted by 3,
        // leaving three zero bits after them.
        if (nbits) line.push_back(static_cast<uint8_t>(acc << (8 - nbits)));
        line.resize(stride, 0);
        pixels.insert(pixels.end(), line.begin(), line.end());
    }
    // The pixels start after the 14-byte file header, the DIB header and the palette: 14 + 40 + 28
    // = 82 for seven colours.
    const uint32_t offset = 14 + dib + static_cast<uint32_t>(pal.size());
    std::vector<uint8_t> b{'B', 'M'};
    Le32(b, offset + static_cast<uint32_t>(pixels.size()));
    Le32(b, 0);
    Le32(b, offset);
    Le32(b, dib);
    // The core header stores width and height as 16-bit fields and has nothing after the depth, so
    // the two layouts are written separately.
    if (dib == 12) {
        Le16(b, static_cast<uint32_t>(w));
        Le16(b, static_cast<uint32_t>(h));
        Le16(b, 1);
        Le16(b, static_cast<uint32_t>(bpp));
    } else {
        Le32(b, static_cast<uint32_t>(w));
        // A negative height is how the format marks rows stored top first.
        Le32(b, static_cast<uint32_t>(topDown ? -h : h));
        Le16(b, 1);
        Le16(b, static_cast<uint32_t>(bpp));
        Le32(b, 0);
        Le32(b, static_cast<uint32_t>(pixels.size()));
        Le32(b, 2835);
        Le32(b, 2835);
        Le32(b, bpp <= 8 ? static_cast<uint32_t>(palette.size()) : 0);
        Le32(b, 0);
        // The fields written so far make 40 bytes. For a larger header, such as 124, the rest is
        // filled with zeros; for 40 this changes nothing.
        b.resize(14 + dib, 0);
    }
    b.insert(b.end(), pal.begin(), pal.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// The colours of the test pictures: the game's four, white, and two that
// are near a palette colour but not on it.
const std::vector<sg::Rgb> kColours = {{255, 0, 255}, {0, 0, 0},    {0, 255, 0},    {0, 0, 255},
                                       {255, 255, 255}, {250, 5, 0}, {128, 128, 128}};

}  // namespace

TEST(Bmp, EveryDepthDecodesWithMagentaOnTheMagentaIndex) {
    struct Row {
        const char* name;
        int bpp;
        // The 16-bit row stops at five because those colours use only 0 and 255. The next, with
        // 250, would lose bits: 250 >> 3 is 31, the same as for 255.
        size_t colours;  // how many of kColours the picture uses
        uint32_t dib;
        bool topDown;
    } const rows[] = {
        {"1 bit", 1, 2, 40, false},          {"4 bits", 4, 7, 40, false},
        {"8 bits", 8, 7, 40, false},         {"8 bits, core header", 8, 7, 12, false},
        {"8 bits, top down", 8, 7, 40, true}, {"16 bits", 16, 5, 40, false},
        {"24 bits", 24, 7, 40, false},       {"24 bits, top down", 24, 7, 40, true},
        {"32 bits", 32, 7, 40, false},       {"32 bits, version 5 header", 32, 7, 124, false},
    };
    const int w = 5, h = 3;  // odd width: every row is padded
    for (const Row& row : rows) {
        const std::vector<sg::Rgb> pal(kColours.begin(), kColours.begin() + static_cast<ptrdiff_t>(row.colours));
        // Pixel (0, 0) gets index 0, which is magenta, for the key check below. The factor on y
        // shifts each row by two colours, so with more than two colours a picture decoded upside
        // down does not match.
        const auto index = [&](int x, int y) { return static_cast<int>((x + 2 * y) % row.colours); };
        std::shared_ptr<Surface> s;
        // Stops the test on a throw, because s would still be null and the next line uses it.
        ASSERT_NO_THROW(s = sg::DecodeBmp(MakeBmp(w, h, row.bpp, pal, index, row.dib, row.topDown), "t.bmp"))
            << row.name;
        ASSERT_EQ(s->Width(), w) << row.name;
        ASSERT_EQ(s->Height(), h) << row.name;
        EXPECT_EQ(s->At(0, 0), sg::kMagentaIndex) << row.name;
        // The surface holds indices into the game's palette, not the file's own, so each file
        // colour is expected as its nearest entry. This is also how the two colours off the
        // palette are checked.
        ExpectPixels(*s, [&](int x, int y) { return sg::NearestIndex(pal[static_cast<size_t>(index(x, y))]); },
                     row.name);
    }
}

TEST(Bmp, BitsPastARowsLastPixelAreNotColours) {
    // Five 4-bit pixels leave half a byte over in each row: whatever it
    // holds is padding, even an index past the palette.
    const std::vector<sg::Rgb> pal(kColours.begin(), kColours.begin() + 2);
    std::vector<uint8_t> b = MakeBmp(5, 2, 4, pal, [](int x, int) { return x % 2; });
    const size_t pixels = b.size() - 2 * 4;  // two rows of four bytes end the file
    // Five 4-bit pixels take two and a half bytes of a four-byte row. The fifth pixel is the high
    // half of byte 2, and setting the low half puts index 15 where a sixth pixel would be, far
    // past a palette of two.
    for (size_t row = 0; row < 2; ++row) b[pixels + row * 4 + 2] |= 0x0F;
    std::shared_ptr<Surface> s;
    ASSERT_NO_THROW(s = sg::DecodeBmp(b, "t.bmp"));
    ExpectPixels(*s, [&](int x, int) { return sg::NearestIndex(pal[static_cast<size_t>(x % 2)]); }, "padded");
}

TEST(Bmp, MalformedPicturesRaiseAnErrorNamingTheFile) {
    const auto pattern = [](int x, int y) { return (x + y) % 7; };
    // 54 bytes of headers, 28 of palette and 64 of pixels. A row of eight 8-bit pixels needs no
    // padding, so the cuts and offsets below can be counted directly.
    const std::vector<uint8_t> good = MakeBmp(8, 8, 8, kColours, pattern);
    const size_t pixelBytes = 64;
    // Each case starts from a fresh copy of the good file, so it carries its own change and none
    // from the cases before.
    auto with = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> b = good;
        change(b);
        return b;
    };
    const std::vector<uint8_t> core = MakeBmp(400, 1, 24, kColours, [](int, int) { return 0; }, 12);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    } const rows[] = {
        {"empty", {}},
        {"not a BMP", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
        {"half the pixels", std::vector<uint8_t>(good.begin(), good.end() - pixelBytes / 2)},
        {"zero width", with([](auto& b) { Put32(b, kWidthAt, 0); })},
        {"zero height", with([](auto& b) { Put32(b, kHeightAt, 0); })},
        {"negative width", with([](auto& b) { Put32(b, kWidthAt, static_cast<uint32_t>(-8)); })},
        {"100000 x 100000 in a small file",
         with([](auto& b) {
             // 100000 x 100000 is 10,000,000,000 bytes, more than 32 bits can hold. A size check
             // done in 32-bit arithmetic could wrap round to something small.
             Put32(b, kWidthAt, 100000);
             Put32(b, kHeightAt, 100000);
         })},
        {"4096 x 4096 in a small file", with([](auto& b) {
             // Here the size, 16,777,216 bytes, fits in 32 bits, so it has to be refused by
             // comparing it with the 64 bytes that are there.
             Put32(b, kWidthAt, 4096);
             Put32(b, kHeightAt, 4096);
         })},
        {"core header, 65535 rows over one",
         [&] {
             // In the core header the height is a 16-bit field at 20, right after the width at 18.
             // The row is 1200 bytes long, so the file claims 65,535 of them and holds one.
             std::vector<uint8_t> b = core;
             Put16(b, 20, 0xFFFF);
             return b;
         }()},
        {"pixel offset past the end", with([](auto& b) { Put32(b, kOffsetAt, static_cast<uint32_t>(b.size()) + 1); })},
        {"pixel offset inside the header", with([](auto& b) { Put32(b, kOffsetAt, 20); })},
        {"pixel offset leaving too few pixels",
         with([](auto& b) { Put32(b, kOffsetAt, static_cast<uint32_t>(b.size()) - 10); })},
        {"depth 7", with([](auto& b) { Put16(b, kDepthAt, 7); })},
        {"depth 0", with([](auto& b) { Put16(b, kDepthAt, 0); })},
        {"index 200 past a palette of 4", MakeBmp(8, 8, 8, {kColours.begin(), kColours.begin() + 4}, [](int x, int y) {
             // A single bad pixel among 64, so a decoder that samples a few indices or looks at
             // the first row alone would miss it.
             return x == 5 && y == 6 ? 200 : x % 4;
         })},
        {"4-bit index 15 past a palette of 2",
         MakeBmp(8, 2, 4, {kColours.begin(), kColours.begin() + 2}, [](int x, int) { return x == 7 ? 15 : x % 2; })},
        {"1-bit index 1 past a palette of 1",
         MakeBmp(9, 2, 1, {kColours.begin(), kColours.begin() + 1}, [](int x, int y) { return x == 8 && y == 1; })},
        {"more colours than the depth holds", with([](auto& b) { Put32(b, kColoursAt, 300); })},
        {"unknown header size 64", with([](auto& b) { Put32(b, kDibAt, 64); })},
        {"unknown header size 20", with([](auto& b) { Put32(b, kDibAt, 20); })},
        {"RLE8 compression", with([](auto& b) { Put32(b, kCompressionAt, 1); })},
        {"RLE4 compression", with([](auto& b) {
             // The depth is changed along with the compression so the two agree; otherwise the
             // picture might be refused for the mismatch and not for the compression.
             Put16(b, kDepthAt, 4);
             Put32(b, kCompressionAt, 2);
         })},
    };
    TempDir d;
    sg::HeadlessHost host(d.path);
    sg::DirectDraw dd(host);
    int n = 0;
    // Loads through the call that takes a path, not through the decoder directly, so the message
    // can be checked for the full path. Only GameError is caught: any other exception escapes and
    // fails the test.
    const auto expectError = [&](const std::string& path, const std::string& name) {
        try {
            dd.CreateSurfaceFromFile(path);
            ADD_FAILURE() << name << ": decoded";
        } catch (const sg::GameError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << name << ": " << e.what();
        }
    };
    for (const Row& row : rows) {
        // A numbered name for each case, so an error that names an earlier file does not pass.
        // Writing through a temporary closes the file before it is loaded.
        const std::string path = d.path + "/Case" + std::to_string(++n) + ".bmp";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(row.bytes.data()),
                                                    static_cast<std::streamsize>(row.bytes.size()));
        expectError(path, row.name);
    }
    // A folder with a picture's name exists but cannot be read as a file, so checking for
    // existence alone would not catch it.
    fs::create_directory(d.path + "/Folder.bmp");
    expectError(d.path + "/Folder.bmp", "a folder");
    expectError(d.path + "/Missing.bmp", "a missing file");
    // The unchanged picture loads: the cases above fail for their fault alone.
    WriteBytes(d.path + "/Good.bmp", good);
    EXPECT_EQ(dd.CreateSurfaceFromFile(d.path + "/Good.bmp")->Width(), 8);
}

// ---- sounds ------------------------------------------------------------------

namespace {

// The size field counts the body without the pad: five bytes are stored as size 5 followed by six
// bytes. Passing pad as false leaves an odd chunk unpadded.
std::vector<uint8_t> Chunk(const char* tag, const std::vector<uint8_t>& body, bool pad = true) {
    std::vector<uint8_t> c(tag, tag + 4);
    Le32(c, static_cast<uint32_t>(body.size()));
    c.insert(c.end(), body.begin(), body.end());
    if (pad && body.size() % 2) c.push_back(0);
    return c;
}

// Derives the byte rate and frame size from the other values: 22050 Hz, 2 channels and 16 bits
// give 88,200 bytes a second and 4 bytes a frame. Nothing is checked, so impossible formats can be
// built too.
std::vector<uint8_t> Fmt(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits) {
    std::vector<uint8_t> f;
    Le16(f, tag);
    Le16(f, channels);
    Le32(f, rate);
    Le32(f, rate * channels * bits / 8);
    Le16(f, channels * bits / 8);
    Le16(f, bits);
    return Chunk("fmt ", f);
}

// An extensible header around sub-format subTag; guidTail replaces the
// standard GUID's last byte when non-zero.
std::vector<uint8_t> FmtExtensible(uint32_t subTag, uint32_t channels, uint32_t rate, uint32_t bits,
                                   uint32_t validBits, uint8_t guidTail = 0) {
    std::vector<uint8_t> f = Fmt(0xFFFE, channels, rate, bits);
    // Fmt returns a whole chunk; its 8 bytes of tag and size are removed so that the 16-byte body
    // can be extended and wrapped again.
    f.erase(f.begin(), f.begin() + 8);
    // 22 is the length of what follows: 2 bytes of valid bits, 4 of speaker mask and 16 of GUID,
    // for a body of 40 bytes.
    Le16(f, 22);
    Le16(f, validBits);
    // The mask names the speakers: front centre for mono, front left and right otherwise. It fits
    // the one and two channels used here.
    Le32(f, channels == 1 ? 0x4 : 0x3);
    // The sub-format GUID begins with the ordinary format tag, and the 14 bytes after it are
    // fixed. Changing the last one gives a GUID that must not be taken for PCM even though its tag
    // says 1.
    Le16(f, subTag);
    f.insert(f.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B,
                       guidTail ? guidTail : uint8_t{0x71}});
    return Chunk("fmt ", f);
}

std::vector<uint8_t> Riff(std::initializer_list<std::vector<uint8_t>> chunks) {
    std::vector<uint8_t> body{'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> b{'R', 'I', 'F', 'F'};
    // The size counts the WAVE mark and the chunks, but not the RIFF mark and the size field
    // itself.
    Le32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

std::vector<uint8_t> Samples(size_t n) {
    std::vector<uint8_t> s(n);
    // 37 is odd, so 256 bytes pass before a value repeats, and data read from a wrong offset
    // shows. A shorter run is the beginning of a longer one, which is how the dropped part frame
    // is checked.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<uint8_t>(i * 37 + 5);
    return s;
}

}  // namespace

TEST(Wav, HeaderCheck) {
    const std::vector<uint8_t> stereo = Riff({Fmt(1, 2, 22050, 16), Chunk("data", Samples(400))});
    std::vector<uint8_t> claimsMore = Riff({Fmt(1, 2, 22050, 16), Chunk("data", Samples(100))});
    // The file ends with the data chunk's size field and its 100 bytes, so the field starts 104
    // bytes from the end. It now claims 1000.
    Put32(claimsMore, claimsMore.size() - 104, 1000);
    std::vector<uint8_t> claimsAll = claimsMore;
    // The largest 32-bit size: added to a position in 32-bit arithmetic it would wrap round and
    // look as if it fitted.
    Put32(claimsAll, claimsAll.size() - 104, 0xFFFFFFFF);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        int channels, rate, bits;
        // The expected samples, whole frames only: 403 bytes of 4-byte frames give 400. A sound
        // may last 10 s at most, so at 4000 bytes a second 40,000 bytes pass and 40,001 do not.
        std::vector<uint8_t> pcm;
    } const rows[] = {
        {"PCM 16-bit stereo", stereo, true, 2, 22050, 16, Samples(400)},
        {"PCM 8-bit mono", Riff({Fmt(1, 1, 11025, 8), Chunk("data", Samples(33))}), true, 1, 11025, 8, Samples(33)},
        {"odd-sized chunk padded before the data",
         Riff({Fmt(1, 1, 8000, 16), Chunk("LIST", Samples(5)), Chunk("data", Samples(6))}), true, 1, 8000, 16,
         Samples(6)},
        {"a part frame at the end is dropped", Riff({Fmt(1, 2, 44100, 16), Chunk("data", Samples(403))}), true, 2,
         44100, 16, Samples(400)},
        {"data claims more than the file holds", claimsMore, false, 0, 0, 0, {}},
        {"data claims 4 GB", claimsAll, false, 0, 0, 0, {}},
        {"float 32-bit 48 kHz", Riff({Fmt(3, 2, 48000, 32), Chunk("data", Samples(400))}), true, 2, 48000, 32,
         Samples(400)},
        {"PCM 24-bit", Riff({Fmt(1, 2, 22050, 24), Chunk("data", Samples(600))}), true, 2, 22050, 24, Samples(600)},
        {"PCM 32-bit, six channels", Riff({Fmt(1, 6, 44100, 32), Chunk("data", Samples(480))}), true, 6, 44100, 32,
         Samples(480)},
        {"extensible PCM 16-bit 44.1 kHz", Riff({FmtExtensible(1, 2, 44100, 16, 16), Chunk("data", Samples(400))}),
         true, 2, 44100, 16, Samples(400)},
        {"extensible float, 24 of 32 bits valid",
         Riff({FmtExtensible(3, 1, 22050, 32, 24), Chunk("data", Samples(400))}), true, 1, 22050, 32, Samples(400)},
        {"extensible with an unknown sub-format GUID",
         Riff({FmtExtensible(1, 2, 44100, 16, 16, 0x72), Chunk("data", Samples(400))}), false, 0, 0, 0, {}},
        {"extensible with more valid bits than it holds",
         Riff({FmtExtensible(1, 2, 44100, 16, 24), Chunk("data", Samples(400))}), false, 0, 0, 0, {}},
        {"extensible header cut to 16 bytes", Riff({Fmt(0xFFFE, 2, 22050, 16), Chunk("data", Samples(400))}), false,
         0, 0, 0, {}},
        {"float 64-bit", Riff({Fmt(3, 2, 22050, 64), Chunk("data", Samples(800))}), false, 0, 0, 0, {}},
        {"ADPCM (format 2)", Riff({Fmt(2, 2, 22050, 4), Chunk("data", Samples(400))}), false, 0, 0, 0, {}},
        {"12-bit samples", Riff({Fmt(1, 1, 22050, 12), Chunk("data", Samples(400))}), false, 0, 0, 0, {}},
        {"nine channels", Riff({Fmt(1, 9, 22050, 16), Chunk("data", Samples(360))}), false, 0, 0, 0, {}},
        {"empty data", Riff({Fmt(1, 2, 22050, 16), Chunk("data", {})}), false, 0, 0, 0, {}},
        {"data shorter than a frame", Riff({Fmt(1, 2, 22050, 16), Chunk("data", Samples(3))}), false, 0, 0, 0, {}},
        {"exactly 10 s", Riff({Fmt(1, 1, 4000, 8), Chunk("data", Samples(40000))}), true, 1, 4000, 8,
         Samples(40000)},
        {"one frame over 10 s", Riff({Fmt(1, 1, 4000, 8), Chunk("data", Samples(40001))}), false, 0, 0, 0, {}},
        {"no fmt chunk", Riff({Chunk("data", Samples(400))}), false, 0, 0, 0, {}},
        {"data before fmt", Riff({Chunk("data", Samples(400)), Fmt(1, 2, 22050, 16)}), false, 0, 0, 0, {}},
        {"no data chunk", Riff({Fmt(1, 2, 22050, 16)}), false, 0, 0, 0, {}},
        {"odd chunk without its pad, then nothing",
         Riff({Fmt(1, 1, 8000, 16), Chunk("LIST", Samples(5), false)}), false, 0, 0, 0, {}},
        {"zero channels", Riff({Fmt(1, 0, 22050, 16), Chunk("data", Samples(400))}), false, 0, 0, 0, {}},
        {"sample rate 0", Riff({Fmt(1, 2, 0, 16), Chunk("data", Samples(400))}), false, 0, 0, 0, {}},
        {"fmt chunk of 14 bytes", Riff({Chunk("fmt ", Samples(14)), Chunk("data", Samples(400))}), false, 0, 0, 0, {}},
        {"truncated in the fmt chunk", std::vector<uint8_t>(stereo.begin(), stereo.begin() + 30), false, 0, 0, 0, {}},
        {"truncated header", std::vector<uint8_t>(stereo.begin(), stereo.begin() + 11), false, 0, 0, 0, {}},
        {"not RIFF", std::vector<uint8_t>(stereo.size(), 0), false, 0, 0, 0, {}},
        {"empty", {}, false, 0, 0, 0, {}},
    };
    for (const Row& row : rows) {
        sg::WavData wav;
        bool ok = false;
        // Unlike the picture reader, ParseWav reports a bad file by returning false and must not
        // throw, even for an empty vector.
        EXPECT_NO_THROW(ok = sg::ParseWav(row.bytes, wav)) << row.name;
        EXPECT_EQ(ok, row.ok) << row.name;
        // For a refused file just the return value counts; what wav holds then is not checked.
        if (!row.ok || !ok) continue;
        EXPECT_EQ(wav.channels, row.channels) << row.name;
        EXPECT_EQ(wav.rate, row.rate) << row.name;
        EXPECT_EQ(wav.bits, row.bits) << row.name;
        EXPECT_EQ(wav.pcm, row.pcm) << row.name;
    }
}

#ifndef _WIN32  // Windows names it by APPDATA
TEST(Folders, ThePlayersDataFolderFollowsXdgAndElseHome) {
    struct Case {
        const char* xdg;  // null: unset
        const char* home;
        std::string folder;
    } cases[] = {
        {"/data/me", "/home/me", "/data/me/shooting-gallery"},
        {nullptr, "/home/me", "/home/me/.local/share/shooting-gallery"},
        {"relative/data", "/home/me", "/home/me/.local/share/shooting-gallery"},  // invalid, so ignored
        {"", "/home/me", "/home/me/.local/share/shooting-gallery"},
    };
    // The text is copied at once, because the pointer from getenv may no longer be valid after
    // setenv changes the variable.
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    for (const Case& c : cases) {
        // Unset and empty are different states of the environment, so null and "" are separate
        // cases, although both must lead to the folder under HOME.
        if (c.xdg) ::setenv("XDG_DATA_HOME", c.xdg, 1);
        else ::unsetenv("XDG_DATA_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(sg::PlayerDataFolder(), c.folder) << (c.xdg ? c.xdg : "unset");
    }
    // HOME is put back for the tests that run later in this process; if it was not set before,
    // there is no value to restore.
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
}
#endif

TEST(Folders, MakeFoldersCreatesEveryMissingParentPrivately) {
    TempDir dir;
    const std::string deep = dir.path + "/a/b/shooting-gallery";
    // Three levels are missing here, and one call has to create them in order.
    ASSERT_TRUE(sg::MakeFolders(deep));
    EXPECT_TRUE(fs::is_directory(deep));
#ifndef _WIN32
    // The owner may do everything, group and others nothing. The mask drops special bits, such as
    // a set-group-ID bit taken over from the parent folder, which would otherwise upset the
    // comparison.
    EXPECT_EQ(fs::status(deep).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
    EXPECT_TRUE(sg::MakeFolders(deep)) << "already there";
    WriteBytes(dir.path + "/file", {1});
    // Success means a folder is there to use, so a plain file with that name counts as failure,
    // and so does a file standing where a parent is needed.
    EXPECT_FALSE(sg::MakeFolders(dir.path + "/file"));
    EXPECT_FALSE(sg::MakeFolders(dir.path + "/file/below"));
}

TEST(Folders, TheGameFolderIsBesideTheCommandOrInDebiansPlaceForGameData) {
    ProgramFolder beside;  // a build: the pictures beside the executable
    EXPECT_EQ(sg::FindGameFolder(beside.path), beside.path);

    TempDir prefix;  // PREFIX/games/shooting-gallery and PREFIX/share/games/shooting-gallery/
    fs::create_directories(prefix.path + "/games");
    // fs::copy creates the last folder itself but not its parents, so share/games must exist
    // first. Without the recursive option it copies just the files directly inside.
    fs::create_directories(prefix.path + "/share/games");
    fs::copy(beside.path, prefix.path + "/share/games/shooting-gallery");
    // The argument is the command's folder, PREFIX/games. The data is found from there by way of
    // its parent, so any prefix works, and the result has no ".." left in it.
    EXPECT_EQ(sg::FindGameFolder(prefix.path + "/games"), prefix.path + "/share/games/shooting-gallery");

    // With no pictures in either place the answer is the folder passed in, not an empty string or
    // an exception.
    TempDir empty;  // nowhere: the missing picture's error names the command's folder
    EXPECT_EQ(sg::FindGameFolder(empty.path), empty.path);
}
