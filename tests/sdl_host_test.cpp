#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/printable.h"
#include "platform/sdl/sdl_box_lines.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_maths.h"
#include "tests/fixtures.h"

namespace sg {
namespace {

TEST(SdlLetterbox, KeepsFourThirdsCentred) {
    struct Case {
        int w, h;
        PixelRect box;
    };
    const Case cases[] = {
        {800, 600, {0, 0, 800, 600}},          // the frame's own size
        {1920, 1080, {240, 0, 1440, 1080}},    // wide: bars left and right
        {1024, 1280, {0, 256, 1024, 768}},     // tall: bars above and below
        {2560, 1600, {213, 0, 2133, 1600}},    // 16:10, rounded to whole pixels
        {1, 1, {0, 0, 1, 1}},                  // degenerate but never negative
        {0, 600, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Letterbox(c.w, c.h), c.box) << c.w << "x" << c.h;
}

TEST(SdlPointer, MapsWindowCornersToFrameCorners) {
    // 1920 x 1080: the frame spans window x 240..1680.
    FramePoint p = WindowToFrame(240, 0, 1920, 1080, 1920, 1080);
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 0);
    p = WindowToFrame(960, 540, 1920, 1080, 1920, 1080);
    EXPECT_FLOAT_EQ(p.x, 400);
    EXPECT_FLOAT_EQ(p.y, 300);
    // Not rounded to whole frame pixels.
    p = WindowToFrame(241, 1, 1920, 1080, 1920, 1080);
    EXPECT_NEAR(p.x, 1 / 1.8, 1e-5);
    EXPECT_NEAR(p.y, 1 / 1.8, 1e-5);
    // The far corner lies just outside; clamped to just inside.
    p = WindowToFrame(1680, 1080, 1920, 1080, 1920, 1080);
    EXPECT_FLOAT_EQ(p.x, kFrameMaxX);
    EXPECT_FLOAT_EQ(p.y, kFrameMaxY);
    EXPECT_LT(p.x, 800.0f);
    EXPECT_LT(p.y, 600.0f);
}

TEST(SdlPointer, ClampsTheBarsAndOutsideTheWindow) {
    FramePoint p = WindowToFrame(10, 500, 1920, 1080, 1920, 1080);  // left bar
    EXPECT_FLOAT_EQ(p.x, 0);
    p = WindowToFrame(1900, -30, 1920, 1080, 1920, 1080);  // right bar, above the window
    EXPECT_FLOAT_EQ(p.x, kFrameMaxX);
    EXPECT_FLOAT_EQ(p.y, 0);
    p = WindowToFrame(5000, 5000, 800, 600, 800, 600);
    EXPECT_FLOAT_EQ(p.x, kFrameMaxX);
    EXPECT_FLOAT_EQ(p.y, kFrameMaxY);
}

TEST(SdlPointer, ScaledDesktopUsesOutputPixels) {
    // A 2x desktop: the window is 960 x 540 units over 1920 x 1080 pixels.
    FramePoint p = WindowToFrame(120, 0, 960, 540, 1920, 1080);
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 0);
    p = WindowToFrame(480, 270, 960, 540, 1920, 1080);
    EXPECT_FLOAT_EQ(p.x, 400);
    EXPECT_FLOAT_EQ(p.y, 300);
}

TEST(SdlPointer, KeptInsideThePicture) {
    EXPECT_EQ(LetterboxInWindow(1920, 1080, 1920, 1080), (PixelRect{240, 0, 1440, 1080}));
    EXPECT_EQ(LetterboxInWindow(960, 540, 1920, 1080), (PixelRect{120, 0, 720, 540}));
    // Odd scaled sizes: every window unit of the rectangle maps inside the frame.
    const PixelRect r = LetterboxInWindow(1707, 960, 2560, 1440);
    for (int x : {r.x, r.x + r.w - 1})
        for (int y : {r.y, r.y + r.h - 1}) {
            const double sx = 2560.0 / 1707, sy = 1440.0 / 960;
            const PixelRect d = Letterbox(2560, 1440);
            EXPECT_GE(x * sx, d.x);
            EXPECT_LT(x * sx, d.x + d.w);
            EXPECT_GE(y * sy, d.y);
            EXPECT_LT(y * sy, d.y + d.h);
        }
}

TEST(SdlErrorBox, LongLinesBreakAtSeparatorsThenSpaces) {
    struct Case {
        const char* text;
        size_t columns;
        const char* lines;
    };
    const Case cases[] = {
        {"Image : /aa/bbb/cc.bmp", 12, "Image : /aa/\nbbb/cc.bmp"},
        {"C:\\Jeux\\Tir\\Target2.bmp", 8, "C:\\Jeux\\\nTir\\\nTarget2.\nbmp"},  // no separator left: cut
        {"Votre carte son est occupée", 12, "Votre carte\nson est\noccupée"},
        {"occupée", 7, "occupée"},    // seven letters, eight bytes
        {"ab/\ncd/ef", 3, "ab/\ncd/\nef"},  // its own breaks kept
        {"a/b", 0, "a/b"},
    };
    for (const Case& c : cases) EXPECT_EQ(BreakLongLines(c.text, c.columns), c.lines) << c.text;
}

TEST(SdlErrorBox, BytesThatAreNotUtf8AndControlCharactersAreShownAsEscapes) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"/jeux/\xFF\xFE/Target2.bmp", "/jeux/\\xFF\\xFE/Target2.bmp"},
        {"occup\xC3\xA9" "e \xE2\x82\xAC \xF0\x9F\x8E\xAF", "occup\xC3\xA9" "e \xE2\x82\xAC \xF0\x9F\x8E\xAF"},
        {"a\xC3", "a\\xC3"},                              // cut at the end
        {"\xE2\x82z", "\\xE2\\x82z"},                  // cut before a letter
        {"\x80\xBF", "\\x80\\xBF"},                    // continuations alone
        {"\xC0\xAF", "\\xC0\\xAF"},                    // an overlong "/"
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},          // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        // A terminal would clear itself, take a title, or a box break its line.
        {"/jeux/\x1B[2J\x1B]0;pris\x07/a\nb\tc\rd", "/jeux/\\x1B[2J\\x1B]0;pris\\x07/a\\nb\\tc\\rd"},
        {"\x01\x1F\x7F ~", "\\x01\\x1F\\x7F ~"},
        {"\xC2\x9B" "2J \xC2\x80 \xC2\xA0", "\\xC2\\x9B" "2J \\xC2\\x80 \xC2\xA0"},  // C1 controls; no-break space kept
    };
    for (const auto& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
    EXPECT_EQ(Printable(std::string("a\0b", 3)), "a\\x00b");
}

TEST(SdlFrame, ConvertsThroughThePaletteHonouringPitch) {
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
    std::vector<uint8_t> src(static_cast<size_t>(kScreenW) * kScreenH);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
    const int pitch = kScreenW * 4 + 64;  // padded rows, as a texture may have
    std::vector<uint8_t> dst(static_cast<size_t>(pitch) * kScreenH, 0xAB);
    ConvertFrame(src.data(), lut, dst.data(), pitch);
    for (int y : {0, 1, 299, 599})
        for (int x : {0, 1, 400, 799}) {
            uint32_t v;
            std::memcpy(&v, &dst[static_cast<size_t>(y) * pitch + x * 4], 4);
            EXPECT_EQ(v, lut[src[static_cast<size_t>(y) * kScreenW + x]]) << x << "," << y;
        }
    // The padding between rows is left alone.
    EXPECT_EQ(dst[static_cast<size_t>(kScreenW) * 4], 0xAB);
    EXPECT_EQ(dst[static_cast<size_t>(pitch) * 599 + kScreenW * 4 + 63], 0xAB);
}

TEST(SdlFrame, RowBandsLandOnWholeOutputRows) {
    struct Case {
        int outH, top, bottom;
        RowBand want;
    } cases[] = {
        {600, 17, 23, {17, 23, 17, 23}},          // unscaled: as asked
        {1080, 17, 23, {15, 25, 27, 45}},         // x1.8: rows in fives
        {768, 1, 599, {0, 600, 0, 768}},          // x1.28: rows in 25s, up to the edge
        {1050, 0, 1, {0, 4, 0, 7}},               // x1.75: rows in fours
        {601, 300, 301, {0, 600, 0, 601}},        // no common step: the whole frame
        {1080, 590, 600, {590, 600, 1062, 1080}},
    };
    for (const Case& c : cases) {
        PixelRect box = Letterbox(c.outH * 4 / 3 + 200, c.outH);  // bars at the sides
        ASSERT_EQ(box.h, c.outH);
        RowBand want = c.want;
        want.dstTop += box.y;
        want.dstBottom += box.y;
        EXPECT_EQ(ScaledRowBand(c.top, c.bottom, box), want) << c.outH << " " << c.top << ".." << c.bottom;
    }
}

// The window's pixels after each present, read back through its renderer.
std::vector<uint32_t> ShownPixels(int& w, int& h) {
    SDL_Window* window = nullptr;
    for (Uint32 id = 1; id < 64 && !window; ++id) window = SDL_GetWindowFromID(id);
    SDL_Renderer* r = window ? SDL_GetRenderer(window) : nullptr;
    if (!r || SDL_GetRendererOutputSize(r, &w, &h) != 0) return {};
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB888, px.data(), w * 4) != 0) return {};
    return px;
}

// Copying only the changed rows into a scaled window must leave it showing
// exactly what copying the whole frame would.
TEST(SdlPresent, ChangedRowsShowWhatAWholeFrameShows) {
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_setenv("SDL_RENDER_DRIVER", "software", 1);
    std::vector<uint8_t> frame(static_cast<size_t>(kScreenW) * kScreenH);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i / kScreenW) * 3 + i % 7);
    std::vector<uint32_t> banded;
    int w = 0, h = 0;
    try {
        auto host = MakeSdlHost();
        host->OpenDisplay(kScreenW, kScreenH);
        std::mt19937 rng(7);
        host->Present(frame.data(), {});
        for (int n = 0; n < 6; ++n) {
            // A few rows change, somewhere, as a moving crosshair changes them.
            const int top = static_cast<int>(rng() % 590), rows = 1 + static_cast<int>(rng() % 9);
            for (int y = top; y < top + rows; ++y)
                std::memset(&frame[static_cast<size_t>(y) * kScreenW + rng() % 700], static_cast<int>(rng()), 100);
            host->Present(frame.data(), {});
            std::vector<InputEvent> events;
            host->TakeEvents(events);
        }
        banded = ShownPixels(w, h);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no offscreen SDL display: " << e.what();
    }
    ASSERT_FALSE(banded.empty());
    ASSERT_NE(h, kScreenH) << "the window should be scaled for this to show anything";

    auto host = MakeSdlHost();
    host->OpenDisplay(kScreenW, kScreenH);
    host->Present(frame.data(), {});
    host->Present(frame.data(), {});  // the first went to the window before full screen
    int w2 = 0, h2 = 0;
    const std::vector<uint32_t> whole = ShownPixels(w2, h2);
    ASSERT_EQ(w2, w);
    ASSERT_EQ(h2, h);
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < whole.size(); ++i)
        if ((banded[i] & 0xFFFFFF) != (whole[i] & 0xFFFFFF) && !differ++) first = i;
    EXPECT_EQ(differ, 0u) << "of " << whole.size() << " pixels at " << w << "x" << h << ", first at row "
                          << first / static_cast<size_t>(w) << " column " << first % static_cast<size_t>(w);
}

// Pointer events as the window system would send them, in window pixels.
void PushMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void PushPress(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// A press where the pointer already was is a click alone: a move would
// undo the scope's pull of the stored position before the shot is scored.
TEST(SdlInput, AMoveOnlyWhenThePointerIsSomewhereNew) {
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_setenv("SDL_RENDER_DRIVER", "software", 1);
    std::unique_ptr<Host> host;
    try {
        host = MakeSdlHost();
        host->OpenDisplay(kScreenW, kScreenH);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no offscreen SDL display: " << e.what();
    }
    std::vector<InputEvent> drained;
    host->TakeEvents(drained);
    const auto kinds = [&] {
        std::vector<InputEvent> out;
        host->TakeEvents(out);
        std::string s;
        for (const InputEvent& e : out) s += e.kind == InputEvent::Kind::Move ? 'm' : e.kind == InputEvent::Kind::Click ? 'c' : 'x';
        return s;
    };
    PushMotion(100, 100);
    PushPress(100, 100);
    PushPress(100, 100);
    EXPECT_EQ(kinds(), "mcc");
    PushPress(100, 100);  // in a later pump, still where it was
    EXPECT_EQ(kinds(), "c");
    PushMotion(101, 100);
    PushMotion(100, 100);  // off and back: it did move, and a run of moves is worth its last one
    PushPress(100, 100);
    EXPECT_EQ(kinds(), "mc");
    PushPress(140, 90);
    EXPECT_EQ(kinds(), "mc");
}

// A present that waits for the refresh takes what comes meanwhile and
// stops at a click; the game must still get every event, in the order it came.
TEST(SdlPresent, EventsTakenWhileWaitingKeepTheirOrder) {
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_setenv("SDL_RENDER_DRIVER", "software", 1);
    const std::vector<uint8_t> frame(static_cast<size_t>(kScreenW) * kScreenH, 3);
    std::unique_ptr<Host> host;
    try {
        host = MakeSdlHost();
        host->OpenDisplay(kScreenW, kScreenH);
        host->Present(frame.data(), {});
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no offscreen SDL display: " << e.what();
    }
    std::vector<InputEvent> events;
    host->TakeEvents(events);
    events.clear();
    PushMotion(100, 300);
    PushPress(200, 300);
    PushMotion(300, 300);
    PushPress(400, 300);
    // Stops at the first click, leaving the rest in SDL's queue behind what it took.
    host->Present(frame.data(), {});
    host->TakeEvents(events);

    // Where each click fell among the moves: the x of the move before it.
    std::vector<float> moves, clickedAfter;
    for (const InputEvent& e : events) {
        if (e.kind == InputEvent::Kind::Move) moves.push_back(e.x);
        if (e.kind == InputEvent::Kind::Click) clickedAfter.push_back(moves.empty() ? -1 : moves.back());
    }
    ASSERT_EQ(clickedAfter.size(), 2u);
    ASSERT_FALSE(moves.empty());
    EXPECT_TRUE(std::is_sorted(moves.begin(), moves.end())) << "moves out of order";
    EXPECT_LT(clickedAfter[0], clickedAfter[1]);
    EXPECT_EQ(moves.back(), clickedAfter[1]) << "a move came after the last click";
}

// Converted to the mixer's rate, a sound of less than one frame is a failed load.
TEST(SdlSound, ASoundOfLessThanOneFrameAtTheDevicesRateIsRefused) {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto host = MakeSdlHost();
    std::unique_ptr<HostSoundDevice> device;
    try {
        device = host->OpenSoundDevice();
    } catch (const GameError& e) {
        GTEST_SKIP() << e.what();
    }
    if (!device) GTEST_SKIP() << "no sound device";
    struct Case {
        int rate, channels;
        uint32_t frames;
        bool loads;
    };
    // The mixer runs at 48000 Hz.
    const Case cases[] = {
        {192000, 1, 1, false}, {192000, 2, 3, false}, {192000, 2, 4, true},
        {96000, 1, 1, false},  {96000, 2, 2, true},   {22050, 1, 1, true},
    };
    for (const Case& c : cases) {
        WavData wav;
        wav.bytes = sgtest::WavBytes(c.frames, c.rate, c.channels);
        ASSERT_TRUE(ParseWav(wav.bytes, wav));
        EXPECT_EQ(device->CreateBuffer(wav, 0) != nullptr, c.loads) << c.frames << " frames at " << c.rate << " Hz";
    }
}


// Through SDL's own device (its disk driver writes what it plays to a file):
// a sound is heard at its volume and pan, and reads as stopped once played.
TEST(SdlSound, PlaysThroughSdlsDeviceAtItsVolumeAndPan) {
    sgtest::TempDir dir;
    const std::string file = dir.path + "/played.raw";
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    auto host = MakeSdlHost();
    std::unique_ptr<HostSoundDevice> device = host->OpenSoundDevice();
    ASSERT_TRUE(device);
    WavData wav;
    wav.bytes = sgtest::WavBytes(4800, 48000, 2);  // a tone of peak 3000
    ASSERT_TRUE(ParseWav(wav.bytes, wav));
    std::unique_ptr<HostSoundBuffer> buffer = device->CreateBuffer(wav, 3);
    ASSERT_TRUE(buffer);
    buffer->SetVolume(-600);  // half
    buffer->SetPan(600);      // the left side half again
    buffer->Play(0);
    EXPECT_EQ(buffer->GetStatus(), 1);
    while (buffer->GetStatus() == 1) SDL_Delay(5);
    buffer.reset();
    device.reset();
    host.reset();  // the file is whole once the device is closed

    std::vector<uint8_t> bytes = sgtest::ReadBytes(file);
    int left = 0, right = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        int16_t l, r;
        std::memcpy(&l, &bytes[i], 2);
        std::memcpy(&r, &bytes[i + 2], 2);
        left = std::max(left, std::abs(int{l}));
        right = std::max(right, std::abs(int{r}));
    }
    EXPECT_NEAR(left, 3000 * 0.2512, 15);
    EXPECT_NEAR(right, 3000 * 0.5012, 15);
}

}  // namespace
}  // namespace sg
