/*
 * Draws into a surface that holds one palette index per pixel: copies, fills, outlined boxes and
 * text, clipped to the surface's edges. Boxes and text use the colours set beforehand, turned into
 * indices at the time of drawing, so a later colour change leaves earlier pixels alone. Each text
 * drawn is also recorded, and Flip hands the host the back surface's pixels along with those
 * records. GetLockedPixel works only between Lock and Unlock.
 */
#include <algorithm>
#include <utility>

#include "platform/directx.h"
#include "platform/errors.h"
#include "platform/palette.h"
#include "platform/text.h"

namespace sg {

Surface::Surface(int width, int height) : w_(width), h_(height), px_(static_cast<size_t>(width) * height, 0) {}

int Surface::BltFast(long x, long y, const Surface& src, Rect r, int flags) {
    // An all-zero rectangle stands for the whole source, so it must be replaced before the check
    // below, which would take it for an empty one.
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) r = {0, 0, src.w_, src.h_};
    // An empty, negative or out-of-picture source draws nothing.
    if (r.left < 0 || r.top < 0 || r.right > src.w_ || r.bottom > src.h_ || r.right <= r.left ||
        r.bottom <= r.top)
        return 0;
    // What is cut from the destination's left or top is skipped in the source too: x = -3 with a
    // left of 10 reads from column 13 and writes at column 0.
    long sx0 = r.left, sy0 = r.top, sx1 = r.right, sy1 = r.bottom;
    // Clip against this surface.
    if (x < 0) { sx0 -= x; x = 0; }
    if (y < 0) { sy0 -= y; y = 0; }
    // On a surface 640 wide, x = 630 leaves room for 10 columns, however many the source has. A
    // destination past the edge leaves none, and the next check returns.
    sx1 = std::min<long>(sx1, sx0 + (w_ - x));
    sy1 = std::min<long>(sy1, sy0 + (h_ - y));
    if (sx1 <= sx0 || sy1 <= sy0) return 0;
    // The key counts only when the call asks for it and the source has one set; otherwise pixels
    // of the key's index are copied like the rest.
    const bool keyed = flags == kBltWaitSrcColorKey && src.keyed_;
    // A surface copied onto itself is read as it was before the copy.
    std::vector<uint8_t> before;
    if (&src == this) before = px_;
    const uint8_t* from = &src == this ? before.data() : src.px_.data();
    const size_t n = static_cast<size_t>(sx1 - sx0);
    const uint8_t k = src.key_;
    for (long sy = sy0; sy < sy1; ++sy) {
        const uint8_t* sp = from + static_cast<size_t>(sy) * src.w_ + sx0;
        uint8_t* d = px_.data() + static_cast<size_t>(y + (sy - sy0)) * w_ + x;
        if (!keyed) {
            std::copy_n(sp, n, d);
            continue;
        }
        // Written without a branch so that the compiler can vectorise it.
        for (size_t i = 0; i < n; ++i) d[i] = sp[i] == k ? d[i] : sp[i];
    }
    return 0;
}

int Surface::BltColorFill(Rect r, uint32_t value) {
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) r = {0, 0, w_, h_};
    const long x0 = std::max<long>(0, r.left), y0 = std::max<long>(0, r.top);
    const long x1 = std::min<long>(w_, r.right), y1 = std::min<long>(h_, r.bottom);
    // A rectangle beside the surface would index past its last row.
    if (x1 <= x0 || y1 <= y0) return 0;
    // The value is taken as a palette index, without ColorToIndex, and just its low byte is kept:
    // 256 fills with 0.
    for (long y = y0; y < y1; ++y)
        std::fill_n(px_.data() + static_cast<size_t>(y) * w_ + x0, x1 - x0, static_cast<uint8_t>(value));
    return 0;
}

// Corners may come in either order. A box from x 10 to 14 covers columns 10 to 13: the outline
// takes 10 and 13, the fill 11 and 12.
void Surface::DrawBox(long x1, long y1, long x2, long y2) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x2 - x1 < 1 || y2 - y1 < 1) return;
    const uint8_t fore = ColorToIndex(fore_);
    const long top = std::max<long>(y1, 0), bottom = std::min<long>(y2, h_);
    const long left = std::max<long>(x1, 0), right = std::min<long>(x2, w_);
    if (right <= left || bottom <= top) return;
    uint8_t* px = px_.data();
    // Interior first, then the outline over it. Right and bottom lie outside.
    auto span = [&](long y, long xa, long xb, uint8_t v) {
        // The top and bottom outline rows arrive here unclipped, so both the row and its columns
        // are checked before the write.
        if (y < 0 || y >= h_) return;
        xa = std::max<long>(xa, 0);
        xb = std::min<long>(xb, w_);
        if (xb > xa) std::fill_n(px + static_cast<size_t>(y) * w_ + xa, xb - xa, v);
    };
    // Rows are walked only where the surface has them: a box far taller
    // than the screen costs no more than one that fits.
    if (fillStyle_ == 0) {
        const uint8_t fill = ColorToIndex(fill_);
        for (long y = std::max(top, y1 + 1); y < std::min(bottom, y2 - 1); ++y) span(y, x1 + 1, x2 - 1, fill);
    }
    span(y1, x1, x2, fore);
    span(y2 - 1, x1, x2, fore);
    for (long y = top; y < bottom; ++y) {
        span(y, x1, x1 + 1, fore);
        span(y, x2 - 1, x2, fore);
    }
}

void Surface::DrawText(long x, long y, const std::string& text, bool) {
    if (font_.Name.empty() || font_.Size <= 0) throw GameError("Aucune police choisie");
    const auto held = RenderText(font_.Name, font_.Size, text);
    const TextMask& m = *held;
    const uint8_t fore = ColorToIndex(fore_);
    const long left = std::max<long>(x, 0), top = std::max<long>(y, 0);
    const long right = std::min<long>(x + m.w, w_), bottom = std::min<long>(y + m.h, h_);
    if (left < right && top < bottom) {
        uint8_t* px = px_.data();
        for (long dy = top; dy < bottom; ++dy)
            for (long dx = left; dx < right; ++dx)
                if (m.on[static_cast<size_t>(dy - y) * m.w + (dx - x)]) px[static_cast<size_t>(dy) * w_ + dx] = fore;
    }
    // Recorded even when the text falls wholly outside the surface, with the colour as it was set
    // rather than its palette index.
    texts_.push_back({text, static_cast<int>(x), static_cast<int>(y), fore_, font_.Size});
}

void Surface::SetForeColor(uint32_t c) { fore_ = c; }
void Surface::SetFillColor(uint32_t c) { fill_ = c; }
void Surface::SetFillStyle(int style) { fillStyle_ = style; }
void Surface::SetFont(const Font& font) {
    FontFileFor(font.Name);  // a face that cannot be found fails here
    font_ = font;
}

// Only a source key of a single index is accepted, so low and high must be equal and fit in a
// byte.
void Surface::SetColorKey(int flags, ColorKey key) {
    if (flags != kColorKeySrcBlt || key.low != key.high || key.low > 255) throw GameError("Clé de couleur refusée");
    keyed_ = true;
    key_ = static_cast<uint8_t>(key.low);
}

// The rectangle is not used: one lock opens the whole surface to GetLockedPixel, and a second
// throws until Unlock.
void Surface::Lock(Rect, int) {
    if (locked_) throw GameError("Surface déjà verrouillée");
    locked_ = true;
}

uint32_t Surface::GetLockedPixel(int x, int y) {
    if (!locked_ || x < 0 || y < 0 || x >= w_ || y >= h_) throw GameError("Lecture de pixel impossible");
    return At(x, y);
}

void Surface::Unlock(Rect) { locked_ = false; }

std::shared_ptr<Surface> Surface::GetAttachedSurface(int) {
    if (!back_) throw GameError("Pas de tampon arrière");
    return back_;
}

// The two surfaces do not change places: the back one keeps its pixels for the next frame to draw
// over, and only its text records are cleared, so that they are not presented twice.
void Surface::Flip(Surface*, int) {
    if (!host_ || !back_) throw GameError("Flip impossible");
    host_->Present(back_->px_.data(), back_->texts_);
    back_->texts_.clear();
}

}  // namespace sg
