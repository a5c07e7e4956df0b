// sg_make_assets OUTDIR: writes the game's twelve pictures and two sounds,
// a contact sheet of the pictures and the desktop icons. The output depends
// only on this code and the installed fonts, so every build gives the same
// bytes.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/icon.h"
#include "platform/palette.h"
#include "tools/files.h"
#include "tools/font.h"
#include "tools/pictures.h"
#include "tools/sounds.h"

namespace {

// An entry pairs an output name with the function that paints it; main calls each function once,
// and the name also serves as the key that WriteSheet matches against its layout.
struct Picture {
    const char* file;
    art::Canvas (*paint)();
};

// In the order the game loads them.
const Picture kPictures[] = {
    {"Target1.bmp", art::GoodTarget}, {"Target2.bmp", art::BadTarget}, {"Target3.bmp", art::ScopeTarget},
    {"Bullets.bmp", art::Cartridges}, {"Mire.bmp", art::Crosshair},    {"back.bmp", art::GridScreen},
    {"Mire2.bmp", art::ScopeReticle}, {"back2.bmp", art::ScopeScreen}, {"back22.bmp", art::RangeFar},
    {"back21.bmp", art::RangeClose},  {"Menu1.bmp", art::ScopeTile},   {"Menu2.bmp", art::GridTile},
};

// Holds the dithered indices rather than the canvas, so the contact sheet shows the very pixels
// that went into the BMP. idx is row by row, w * h entries; keyed says whether the magenta index
// means see-through.
struct Done {
    std::string name;
    std::vector<uint8_t> idx;
    int w, h;
    bool keyed;
};

// Clamps before the cast, since converting a negative float to an unsigned type is undefined and
// an oversized one would spill into the neighbouring channel. Adding 0.5 rounds to nearest, so
// 127.6 becomes 128; alpha is fixed at opaque.
uint32_t Argb(art::Col c) {
    auto v = [](float f) { return static_cast<uint32_t>(f < 0 ? 0 : f > 255 ? 255 : f + 0.5f); };
    return 0xFF000000u | v(c.r) << 16 | v(c.g) << 8 | v(c.b);
}

// All pictures on one sheet, each under its file name, see-through parts
// shown as a checkerboard.
void WriteSheet(const std::string& path, const std::vector<Done>& pics) {
    // Fixed by hand to hold the layout below. Canvas::Set does no bounds check, so a larger
    // picture, zoom or offset may need a larger sheet: back22, 549 x 521 at (590, 670), reaches to
    // x = 1139 and y = 1191.
    const int W = 1660, H = 1500;
    art::Canvas sheet(W, H, art::Rgb(48, 48, 52));
    struct Slot {
        int x, y, zoom;
    };
    // back, back2 / back21, back22, Menu2, Menu1 / the sprites, small ones enlarged.
    const std::pair<const char*, Slot> layout[] = {
        {"back.bmp", {20, 20, 1}},      {"back2.bmp", {840, 20, 1}},     {"back21.bmp", {20, 670, 1}},
        {"back22.bmp", {590, 670, 1}},  {"Menu2.bmp", {1160, 670, 1}},   {"Menu1.bmp", {1160, 960, 1}},
        {"Target1.bmp", {20, 1240, 2}}, {"Target2.bmp", {250, 1240, 2}}, {"Target3.bmp", {480, 1240, 6}},
        {"Mire.bmp", {660, 1240, 3}},   {"Mire2.bmp", {840, 1240, 1}},   {"Bullets.bmp", {1060, 1240, 1}},
    };
    const auto& pal = sg::Palette();
    for (const auto& [name, s] : layout)
        for (const Done& d : pics) {
            if (d.name != name) continue;
            for (int y = 0; y < d.h * s.zoom; ++y)
                for (int x = 0; x < d.w * s.zoom; ++x) {
                    // Integer division repeats each source pixel zoom times both ways: at zoom 6,
                    // sheet columns 0 to 5 read picture column 0.
                    const uint8_t i = d.idx[static_cast<size_t>(y / s.zoom) * d.w + x / s.zoom];
                    art::Col c;
                    if (d.keyed && i == sg::kMagentaIndex) {
                        const bool check = ((x / 8) + (y / 8)) % 2 == 0;
                        c = check ? art::Rgb(150, 150, 150) : art::Rgb(105, 105, 105);
                    } else {
                        c = art::Rgb(pal[i].r, pal[i].g, pal[i].b);
                    }
                    sheet.Set(s.x + x, s.y + y, c);
                }
            art::Lettering st;
            st.fill = st.fillBottom = art::Rgb(235, 235, 235);
            st.outlineWidth = 0;
            st.shadow = 0;
            const std::string label = d.name + "  " + std::to_string(d.w) + " x " + std::to_string(d.h);
            art::DrawLeft(sheet, art::Face::Sans, 16, label, s.x, float(s.y + d.h * s.zoom + 14), st);
        }
    std::vector<uint32_t> px(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) px[static_cast<size_t>(y) * W + x] = Argb(sheet.Get(x, y));
    art::WritePng(path, px, W, H);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const auto start = std::chrono::steady_clock::now();
    // Declared ahead of the try block, so its destructor closes the fonts on both the normal and
    // the failing return, after the drawing is over.
    struct FontsOpen {
        ~FontsOpen() { art::ReleaseFonts(); }
    } fonts;
    try {
        // Kept until the end, because the contact sheet needs all the pictures.
        std::vector<Done> done;
        for (const Picture& p : kPictures) {
            const art::Canvas c = p.paint();
            Done d{p.file, art::ToIndices(c), c.W(), c.H(), c.IsKeyed()};
            art::WriteBmp8(dir + p.file, d.idx, d.w, d.h);
            done.push_back(std::move(d));
        }
        art::WriteWav(dir + "fire.wav", art::Gunshot(), art::kSoundRate);
        art::WriteWav(dir + "reload.wav", art::BoltAction(), art::kSoundRate);
        for (int size : {16, 24, 32, 48, 64, 128, 192, 256, 512}) {
            art::WritePng(dir + "icon-" + std::to_string(size) + ".png", sg::CrosshairIcon(size), size, size);
        }
        art::WriteText(dir + "icon.svg", sg::CrosshairSvg());
        // The icon directory format stops at 256 pixels a side, so 512 stays a PNG only. icons and
        // sizes run in parallel and must keep the same order.
        std::vector<int> sizes{16, 24, 32, 48, 64, 128, 256};
        std::vector<std::vector<uint32_t>> icons;
        for (int size : sizes) icons.push_back(sg::CrosshairIcon(size));
        art::WriteIco(dir + "shooting-gallery.ico", icons, sizes);
        WriteSheet(dir + "contact_sheet.png", done);
    } catch (const std::exception& e) {
        // Files written before the failure stay on disk, so status 1 may leave a partial set;
        // status 2 above means wrong arguments.
        std::fprintf(stderr, "sg_make_assets: %s\n", e.what());
        return 1;
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("sg_make_assets: wrote the game's pictures and sounds to %s in %lld ms\n", argv[1],
                static_cast<long long>(ms));
    return 0;
}
