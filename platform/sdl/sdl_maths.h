#pragma once
// The SDL host's arithmetic, kept free of SDL so that it can be tested on
// its own: where the frame lands in the window, how a pointer position in
// the window maps back into the frame, the palette conversion, and a
// sound's length at another rate.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>

#include "platform/host.h"

namespace sg {

// A rectangle in pixels: top-left corner and size.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};

// The largest 4:3 rectangle centred in an output of outW x outH pixels;
// the rest of the output is black bars.
inline PixelRect Letterbox(int outW, int outH) {
    if (outW <= 0 || outH <= 0) return {};
    PixelRect r;
    if (int64_t{outW} * kScreenH >= int64_t{outH} * kScreenW) {  // wider than 4:3: bars left and right
        r.h = outH;
        r.w = static_cast<int>((int64_t{outH} * kScreenW + kScreenH / 2) / kScreenH);
    } else {
        r.w = outW;
        r.h = static_cast<int>((int64_t{outW} * kScreenH + kScreenW / 2) / kScreenW);
    }
    r.x = (outW - r.w) / 2;
    r.y = (outH - r.h) / 2;
    return r;
}

// Just below the frame's far edge, so that a clamped position is still inside it.
constexpr float kFrameMaxX = kScreenW - 0.001f;
constexpr float kFrameMaxY = kScreenH - 0.001f;

struct FramePoint {
    float x, y;
};

// A pointer position in window coordinates (which on a scaled desktop are
// not output pixels) to frame coordinates, clamped into the frame.
inline FramePoint WindowToFrame(double wx, double wy, int winW, int winH, int outW, int outH) {
    const PixelRect d = Letterbox(outW, outH);
    if (d.w <= 0 || d.h <= 0 || winW <= 0 || winH <= 0) return {0, 0};
    const double sx = static_cast<double>(outW) / winW, sy = static_cast<double>(outH) / winH;
    const double fx = (wx * sx - d.x) * kScreenW / d.w;
    const double fy = (wy * sy - d.y) * kScreenH / d.h;
    return {std::clamp(static_cast<float>(fx), 0.0f, kFrameMaxX), std::clamp(static_cast<float>(fy), 0.0f, kFrameMaxY)};
}

// The letterbox in window coordinates, shrunk to whole window units that
// all map inside the picture: where the pointer is kept in full screen.
inline PixelRect LetterboxInWindow(int winW, int winH, int outW, int outH) {
    const PixelRect d = Letterbox(outW, outH);
    if (d.w <= 0 || d.h <= 0 || winW <= 0 || winH <= 0) return {};
    const double sx = static_cast<double>(outW) / winW, sy = static_cast<double>(outH) / winH;
    const int left = static_cast<int>(std::ceil(d.x / sx - 1e-9)), top = static_cast<int>(std::ceil(d.y / sy - 1e-9));
    const int right = static_cast<int>(std::floor((d.x + d.w) / sx + 1e-9));
    const int bottom = static_cast<int>(std::floor((d.y + d.h) / sy + 1e-9));
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// A band of frame rows widened to rows that land exactly on output rows
// once the frame is scaled into box: copied on its own, such a band is
// scaled just as it would be inside the whole frame, with no seam.
struct RowBand {
    int srcTop = 0, srcBottom = 0;  // frame rows, bottom exclusive
    int dstTop = 0, dstBottom = 0;  // output rows, bottom exclusive
    bool operator==(const RowBand&) const = default;
};

inline RowBand ScaledRowBand(int top, int bottom, const PixelRect& box) {
    const int step = kScreenH / std::gcd(kScreenH, std::max(1, box.h));
    RowBand b;
    b.srcTop = std::clamp(top, 0, kScreenH) / step * step;
    b.srcBottom = std::min(kScreenH, (std::clamp(bottom, 0, kScreenH) + step - 1) / step * step);
    b.dstTop = box.y + static_cast<int>(int64_t{b.srcTop} * box.h / kScreenH);
    b.dstBottom = box.y + static_cast<int>(int64_t{b.srcBottom} * box.h / kScreenH);
    return b;
}

// One row through the palette. Runs 600 times a flip: the restrict
// parameters tell the compiler that the byte-wide source does not alias the
// output, which more than halves the time.
inline void ConvertRow(const uint8_t* __restrict src, const uint32_t* __restrict lut, uint32_t* __restrict dst, int n) {
    for (int x = 0; x < n; ++x) dst[x] = lut[src[x]];
}

// An 800 x 600 frame of palette indices into 32-bit pixels, rows pitchBytes apart.
inline void ConvertFrame(const uint8_t* src, const uint32_t (&lut)[256], uint8_t* dst, int pitchBytes) {
    for (int y = 0; y < kScreenH; ++y)
        ConvertRow(src + static_cast<size_t>(y) * kScreenW, lut,
                   reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * pitchBytes), kScreenW);
}

// How many whole frames a sound of `frames` frames at `from` Hz becomes at `to` Hz.
inline int64_t FramesAtRate(size_t frames, int from, int to) {
    if (from <= 0 || to <= 0) return 0;
    return static_cast<int64_t>(frames) * to / from;
}

}  // namespace sg
