// Checks the generated pictures and sounds against what the game's code
// relies on: sizes, the 8-bit format, the colour key, the places where the
// game draws and clicks, and the sound format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/palette.h"

namespace {

const std::string kDir = SG_ASSET_DIR;

// A file that cannot be opened reads as an empty vector, so callers check the size before they
// index into it.
std::vector<uint8_t> Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Reads little-endian: the bytes 0x22, 0x56 give 0x5622, which is 22050. There is no bounds check;
// at + 1 must lie inside b.
uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// A decoded picture: one palette index per pixel, with no row padding. At does not check its
// arguments, so x and y must be inside w and h.
struct Bmp {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // top row first
    uint8_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    bool Key(int x, int y) const { return At(x, y) == sg::kMagentaIndex; }
    // The largest of the three channels, so an upper limit on it limits red, green and blue
    // together.
    int Brightest(int x, int y) const {
        const sg::Rgb c = sg::Palette()[At(x, y)];
        return std::max({c.r, c.g, c.b});
    }
};

// An uncompressed 8-bit BMP with a BITMAPINFOHEADER and the game's palette.
void Load(const std::string& name, Bmp& out) {
    // An ASSERT that fails in here returns from Load alone; callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that their test stops too.
    const auto b = Slurp(kDir + "/" + name);
    // A 14-byte file header and a 40-byte info header make 54, and 256 palette entries of 4 bytes
    // make 1024. The check comes first because the reads below use fixed offsets within that
    // range.
    ASSERT_GE(b.size(), 54u + 1024u) << name;
    ASSERT_EQ(b[0], 'B');
    ASSERT_EQ(b[1], 'M');
    ASSERT_EQ(U32(b, 14), 40u) << name << ": BITMAPINFOHEADER";
    out.w = static_cast<int32_t>(U32(b, 18));
    out.h = static_cast<int32_t>(U32(b, 22));
    ASSERT_GT(out.w, 0);
    // In a BMP a positive height means the bottom row is stored first, which the row copy at the
    // end relies on; a negative one would mean top-down.
    ASSERT_GT(out.h, 0) << name << ": rows bottom-up";
    ASSERT_EQ(U16(b, 28), 8u) << name << ": 8 bits per pixel";
    ASSERT_EQ(U32(b, 30), 0u) << name << ": uncompressed";
    // A count of zero in the header stands for the full 256 colours of an 8-bit picture.
    const uint32_t colours = U32(b, 46) ? U32(b, 46) : 256;
    ASSERT_EQ(colours, 256u);
    const auto& pal = sg::Palette();
    for (int i = 0; i < 256; ++i) {
        // Entries are stored blue, green, red and a spare byte, so entry 1 starts at 58 and its
        // red is at 60.
        const size_t at = 54 + 4 * static_cast<size_t>(i);
        ASSERT_EQ(b[at + 2], pal[i].r) << name << ": colour " << i;
        ASSERT_EQ(b[at + 1], pal[i].g) << name << ": colour " << i;
        ASSERT_EQ(b[at], pal[i].b) << name << ": colour " << i;
    }
    // File rows are padded to a multiple of 4 bytes: a width of 19 takes 20, and 549 takes 552.
    const size_t stride = (static_cast<size_t>(out.w) + 3) & ~size_t{3}, offset = U32(b, 10);
    ASSERT_EQ(b.size(), offset + stride * out.h) << name;
    out.px.resize(static_cast<size_t>(out.w) * out.h);
    // Row 0 is read from the last row in the file, and copying out.w bytes leaves the padding
    // behind.
    for (int y = 0; y < out.h; ++y)
        std::copy_n(b.begin() + static_cast<ptrdiff_t>(offset + stride * (out.h - 1 - y)), out.w,
                    out.px.begin() + static_cast<ptrdiff_t>(y) * out.w);
}

int CountKey(const Bmp& p) { return static_cast<int>(std::count(p.px.begin(), p.px.end(), sg::kMagentaIndex)); }

TEST(Pictures, SizeFormatAndKey) {
    struct Case {
        const char* name;
        int w, h;
        bool exact;  // else at most w x h
        bool keyed;
    };
    // The keyed flags must agree with the table in Form1::StartUp, which decides which surfaces
    // get a colour key.
    const Case cases[] = {
        {"Target1.bmp", 100, 100, false, true}, {"Target2.bmp", 100, 100, false, true},
        {"Target3.bmp", 19, 19, true, true},    {"Bullets.bmp", 300, 74, true, true},
        {"Mire.bmp", 50, 50, true, true},       {"back.bmp", 800, 600, true, false},
        {"Mire2.bmp", 200, 200, true, true},    {"back2.bmp", 800, 600, true, false},
        {"back22.bmp", 549, 521, true, false},  {"back21.bmp", 549, 521, true, false},
        {"Menu1.bmp", 250, 250, true, false},   {"Menu2.bmp", 250, 250, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bmp p;
        ASSERT_NO_FATAL_FAILURE(Load(c.name, p));
        if (c.exact) {
            EXPECT_EQ(p.w, c.w);
            EXPECT_EQ(p.h, c.h);
        } else {
            EXPECT_LE(p.w, c.w);
            EXPECT_LE(p.h, c.h);
        }
        const int key = CountKey(p);
        if (c.keyed) {
            EXPECT_GT(key, 0);
            EXPECT_LT(key, p.w * p.h) << "nothing left to see";
            // Sprites are drawn on their pointer or cell: the corners are see-through.
            if (std::string(c.name) != "Mire2.bmp") {
                // Mire2.bmp is exempt because its corners lie outside the round lens, where the
                // reticle test demands black.
                EXPECT_TRUE(p.Key(0, 0) && p.Key(p.w - 1, 0) && p.Key(0, p.h - 1) && p.Key(p.w - 1, p.h - 1));
            }
        } else {
            EXPECT_EQ(key, 0) << "magenta in a picture drawn without a key";
        }
    }
}

TEST(Pictures, AimingPointsAreSolid) {
    Bmp t3, mire, t1, t2;
    ASSERT_NO_FATAL_FAILURE(Load("Target3.bmp", t3));
    ASSERT_NO_FATAL_FAILURE(Load("Mire.bmp", mire));
    ASSERT_NO_FATAL_FAILURE(Load("Target1.bmp", t1));
    ASSERT_NO_FATAL_FAILURE(Load("Target2.bmp", t2));
    // These are the points the game aims with: calcul measures from 9 pixels inside the target,
    // and the crosshair is drawn 25 pixels up and left of the mouse.
    EXPECT_FALSE(t3.Key(9, 9));
    EXPECT_FALSE(mire.Key(25, 25));
    // The crosshair is open between its centre and its ring, off its lines.
    EXPECT_TRUE(mire.Key(30, 30));
    EXPECT_TRUE(mire.Key(20, 20));
    EXPECT_FALSE(t1.Key(t1.w / 2, t1.h / 2));
    EXPECT_FALSE(t2.Key(t2.w / 2, t2.h / 2));
}

TEST(Pictures, ScopeReticleSeesThroughItsLensOnly) {
    Bmp m;
    ASSERT_NO_FATAL_FAILURE(Load("Mire2.bmp", m));
    ASSERT_EQ(m.w, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            // Measured from (100, 100), the pixel that Draw2 places on the mouse. The corner (0,
            // 0) is about 141 away and so must be black.
            const double r = std::hypot(x - 100, y - 100);
            const bool onCross = x == 100 || y == 100;
            // The bands between these limits, such as the rim from 90 to 100, are not checked
            // pixel by pixel, which leaves room for the ring and any marks.
            if (r > 100) {
                // Outside the lens, within the square: black.
                ASSERT_EQ(m.At(x, y), sg::kBlackIndex) << x << "," << y;
            } else if (onCross && r < 90) {
                ASSERT_FALSE(m.Key(x, y)) << "cross line at " << x << "," << y;
            } else if (!onCross && r < 12) {
                ASSERT_TRUE(m.Key(x, y)) << "lens at " << x << "," << y;
            }
        }
    // Most of the lens is open.
    EXPECT_GT(CountKey(m), static_cast<int>(0.8 * 3.14159 * 90 * 90));
}

TEST(Pictures, TenEqualCartridges) {
    Bmp b;
    ASSERT_NO_FATAL_FAILURE(Load("Bullets.bmp", b));
    // The game shows the strip's left (10 - used) x 30 pixels: each 30-pixel
    // slot must hold one whole cartridge, the same shape in every slot.
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        // Samples the middle of the slot: for k = 3 that is x 105, y 37.
        EXPECT_FALSE(b.Key(30 * k + 15, b.h / 2));
        for (int y = 0; y < b.h; ++y) {
            ASSERT_TRUE(b.Key(30 * k, y)) << "a cartridge crosses its slot's edge at y " << y;
            // Compares transparency with slot 0, not colour, so the cartridges must share an
            // outline but may differ in shading.
            for (int x = 0; x < 30; ++x) ASSERT_EQ(b.Key(30 * k + x, y), b.Key(x, y)) << x << "," << y;
        }
    }
}

struct Region {
    int left, top, right, bottom;  // open: the edges themselves are outside
    // With inset 4, a region from 36 to 135 holds x from 41 to 130.
    bool Holds(int x, int y, int inset) const {
        return x > left + inset && x < right - inset && y > top + inset && y < bottom - inset;
    }
};

// Button faces are lacquered red; nothing else on the bottom bar is.
bool StrongRed(const Bmp& p, int x, int y) {
    // Needs a bright red with little green or blue, so pale pinks and dark reds do not count as
    // button paint.
    const sg::Rgb c = sg::Palette()[p.At(x, y)];
    return c.r >= 204 && c.g <= 51 && c.b <= 51;
}

TEST(Pictures, ButtonsLieInsideTheirClickRegions) {
    struct Screen {
        const char* name;
        std::vector<Region> buttons;
    };
    const Screen screens[] = {
        {"back.bmp",
         {{36, 541, 135, 581},
          {148, 541, 256, 581},
          {259, 539, 285, 589},
          {404, 539, 430, 589},
          {440, 539, 466, 589},
          {587, 539, 613, 589}}},
        {"back2.bmp", {{36, 541, 135, 581}, {148, 541, 256, 581}, {299, 543, 324, 590}, {445, 543, 470, 590}}},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        Bmp p;
        ASSERT_NO_FATAL_FAILURE(Load(s.name, p));
        // Checks both ways: red paint must fall inside some region, and each region must collect
        // more than 60 red pixels, so neither a stray button nor an empty region passes.
        std::vector<int> seen(s.buttons.size(), 0);
        // A face's red, once its bezel is allowed for, stays 4 pixels in.
        for (int y = 522; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                if (!StrongRed(p, x, y)) continue;
                bool inside = false;
                for (size_t i = 0; i < s.buttons.size(); ++i)
                    if (s.buttons[i].Holds(x, y, 4)) {
                        inside = true;
                        ++seen[i];
                    }
                ASSERT_TRUE(inside) << "button paint outside every click region at " << x << "," << y;
            }
        for (size_t i = 0; i < s.buttons.size(); ++i)
            EXPECT_GT(seen[i], 60) << "no visible button in region " << s.buttons[i].left << "," << s.buttons[i].top;
    }
}

TEST(Pictures, NumberSpotsAreDark) {
    // Where the game writes its green numbers, with room for the widest.
    struct Spot {
        const char* name;
        int x, y, w, h;
    };
    // The back2.bmp entries repeat the positions at which Draw2 writes TimeLeft, Points, Level and
    // LastShotPoints; moving a number there means changing it here.
    const Spot spots[] = {
        {"back.bmp", 660, 12, 100, 34},  {"back.bmp", 660, 77, 100, 34},  {"back.bmp", 660, 144, 58, 34},
        {"back.bmp", 325, 545, 40, 34},  {"back.bmp", 520, 545, 40, 34},  {"back2.bmp", 660, 12, 100, 34},
        {"back2.bmp", 660, 77, 100, 34}, {"back2.bmp", 380, 545, 40, 34}, {"back2.bmp", 670, 290, 40, 28},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.x) + "," + std::to_string(s.y));
        Bmp p;
        ASSERT_NO_FATAL_FAILURE(Load(s.name, p));
        // For the spot at (660, 12), 100 by 34, this covers rows 14 to 45 and columns 658 to 759.
        for (int y = s.y + 2; y < s.y + s.h; ++y)
            for (int x = s.x - 2; x < s.x + s.w; ++x) ASSERT_LE(p.Brightest(x, y), 51) << x << "," << y;
    }
}

TEST(Pictures, GridBoardMatchesTheHitCells) {
    Bmp p;
    ASSERT_NO_FATAL_FAILURE(Load("back.bmp", p));
    // Dark lines on x 69 + 101k and y 48 + 101k frame cells whose insides
    // (x 70-472, y 49-451) are light, so a target drawn one pixel inside its
    // cell fills a panel exactly.
    for (int k = 0; k <= 4; ++k)
        for (int t = 49; t <= 451; ++t) {
            // One t serves both directions: 49 to 451 runs down a column line, and t + 21 gives 70
            // to 472 along a row line. The last lines, at k = 4, are x 473 and y 452.
            ASSERT_LE(p.Brightest(69 + 101 * k, t), 102) << "column line " << k << " at y " << t;
            ASSERT_LE(p.Brightest(t + 21, 48 + 101 * k), 102) << "row line " << k << " at x " << t + 21;
        }
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // Averages the 10000 pixels of a cell, so dark details are allowed as long as the
            // panel as a whole is light. Cell column 2 starts at x 272.
            long sum = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x) sum += p.Brightest(70 + 101 * c + x, 49 + 101 * r + y);
            EXPECT_GT(sum / 10000, 150) << "cell " << c << "," << r;
        }
}

TEST(Pictures, ResultsCornerIsNotBlue) {
    // The results are written in blue at the top left, over the grid screen
    // and over the plain playfield.
    for (const char* name : {"back.bmp", "back22.bmp"}) {
        Bmp p;
        ASSERT_NO_FATAL_FAILURE(Load(name, p));
        long sum = 0;
        for (int y = 0; y < 155; ++y)
            for (int x = 0; x < 300; ++x) {
                const sg::Rgb c = sg::Palette()[p.At(x, y)];
                // Blue counts as dominant when it exceeds both red and green by more than 40:
                // (100, 100, 150) fails, while a light grey passes.
                ASSERT_FALSE(c.b > c.r + 40 && c.b > c.g + 40) << name << " " << x << "," << y;
                sum += (c.r + c.g + c.b) / 3;
            }
        EXPECT_GT(sum / (155 * 300), 150) << name << ": blue text needs a light ground";
    }
}

TEST(Sounds, FormatLengthAndLevel) {
    for (const char* name : {"fire.wav", "reload.wav"}) {
        SCOPED_TRACE(name);
        const auto b = Slurp(kDir + "/" + name);
        ASSERT_GE(b.size(), 44u);
        ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        ASSERT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WAVE");
        // The RIFF size field leaves out the 8 bytes of its own tag and length.
        ASSERT_EQ(U32(b, 4), b.size() - 8);
        // Walk the chunks: fmt first, then data.
        size_t at = 12, data = 0, dataLen = 0;
        bool fmt = false;
        while (at + 8 <= b.size()) {
            const std::string id(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at + 4));
            const size_t len = U32(b, at + 4);
            if (id == "fmt ") {
                fmt = true;
                EXPECT_EQ(U16(b, at + 8), 1u) << "PCM";
                EXPECT_EQ(U16(b, at + 10), 2u) << "stereo";
                EXPECT_EQ(U32(b, at + 12), 22050u);
                // Bytes per second: 22050 frames of 4 bytes, where a frame is two 16-bit samples.
                EXPECT_EQ(U32(b, at + 16), 88200u);
                EXPECT_EQ(U16(b, at + 20), 4u);
                EXPECT_EQ(U16(b, at + 22), 16u);
            } else if (id == "data") {
                data = at + 8;
                dataLen = len;
            }
            // Chunks start on even offsets, so an odd length is followed by a pad byte: a length
            // of 5 moves on by 8 + 5 + 1 = 14.
            at += 8 + len + (len & 1);
        }
        ASSERT_TRUE(fmt);
        // Zero means that no data chunk was found, since a real one starts after the 12-byte
        // header.
        ASSERT_GT(data, 0u);
        ASSERT_LE(data + dataLen, b.size());
        // Divides by the 4-byte frame checked above. The limits of 2205 and 11025 frames are a
        // tenth and half of a second.
        const size_t frames = dataLen / 4;
        EXPECT_LE(frames, 22050u / 2) << "longer than half a second";
        EXPECT_GE(frames, 22050u / 10);
        // Runs over both channels, hence frames * 2. The cast to int16_t restores the sign: 0xFFFF
        // is -1, not 65535.
        int peak = 0;
        for (size_t i = 0; i < frames * 2; ++i)
            peak = std::max(peak, std::abs(static_cast<int16_t>(U16(b, data + 2 * i))));
        // The peak must lie between half of full scale, 16384, and 95 percent of it, about 31130.
        EXPECT_GT(peak, 0.5 * 32768) << "too quiet";
        EXPECT_LT(peak, 0.95 * 32768) << "clipping";
        // Starts and ends at silence, so neither end clicks.
        for (size_t i : {size_t{0}, size_t{1}, frames * 2 - 2, frames * 2 - 1})
            EXPECT_LT(std::abs(static_cast<int16_t>(U16(b, data + 2 * i))), 330) << "sample " << i;
    }
}

TEST(Generator, SameBytesEveryRunAndFailsLoudly) {
    namespace fs = std::filesystem;
    const fs::path out = fs::path(kDir).parent_path() / "assets_test_run";
    // Clears what an earlier run left behind; old files could otherwise match even if the tool
    // wrote nothing.
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string tool = "\"" SG_MAKE_ASSETS "\"";
    // The paths are quoted in case they contain spaces. The redirection to /dev/null needs a POSIX
    // shell.
    ASSERT_EQ(std::system((tool + " \"" + out.string() + "\" > /dev/null").c_str()), 0);
    for (const char* name :
         {"Target1.bmp", "Target2.bmp", "Target3.bmp", "Bullets.bmp", "Mire.bmp", "back.bmp", "Mire2.bmp", "back2.bmp",
          "back22.bmp", "back21.bmp", "Menu1.bmp", "Menu2.bmp", "fire.wav", "reload.wav"})
        EXPECT_TRUE(Slurp((out / name).string()) == Slurp(kDir + "/" + name)) << name << " differs between runs";

    // A folder that cannot be written: a non-zero exit and the file named.
    const fs::path err = out / "stderr.txt";
    // The "missing" folder is never created, which is what makes the tool's first write fail. Its
    // error output goes to a file so that the message can be searched.
    const std::string cmd = tool + " \"" + (out / "missing").string() + "\" > /dev/null 2> \"" + err.string() + "\"";
    const int rc = std::system(cmd.c_str());
    EXPECT_NE(rc, 0);
    const auto msg = Slurp(err.string());
    EXPECT_NE(std::string(msg.begin(), msg.end()).find("Target1.bmp"), std::string::npos);
    fs::remove_all(out);
}

}  // namespace
