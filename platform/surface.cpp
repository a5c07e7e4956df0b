/*
 * Puts off opaque copies and fills as rectangles, and touches pixels once something needs to read
 * or blend with them, so that work later covered is not done. BltFast, BltColorFill and DrawBox
 * feed the list through Defer; Expose draws from it the part under a given box. A second list
 * remembers which parts the pixels already hold, which spares drawing the same background again.
 * Keyed copies, outlines and text are drawn at once, in a fixed order: Expose, Invalidate,
 * Written, then Mut. Flip hands the back buffer's pixels, texts and written rows to the host.
 */
#include <algorithm>
#include <utility>

#include "platform/directx.h"
#include "platform/errors.h"
#include "platform/palette.h"
#include "platform/text.h"

namespace sg {

// Every row starts as written, so the first Flip does not pass off rows as unchanged.
Surface::Surface(int width, int height)
    : w_(width),
      h_(height),
      px_(std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width) * height, 0)),
      written_(static_cast<size_t>(std::max(height, 0)), 1) {}

namespace {

constexpr size_t kMostPending = 64;  // past this many parts, everything is drawn
constexpr size_t kMostHeld = 32;     // past this many pictures, all are let go

// Ranges are half-open: 0 to 5 and 5 to 9 touch but do not overlap.
bool Overlap(long a0, long a1, long b0, long b1) { return a0 < b1 && b0 < a1; }

}  // namespace

// Copy on write: another surface may hold these pixels as the source of a deferred copy, and must
// go on seeing them as they were. The buffer can be replaced here, so a pointer taken before the
// call may be out of date.
uint8_t* Surface::Mut() const {
    if (px_.use_count() > 1) px_ = std::make_shared<std::vector<uint8_t>>(*px_);
    return px_->data();
}

// The source origin moves with the corner: cutting a part at x 10 with sx 0 down to x 15 gives sx
// 5.
Surface::Pending Surface::Piece(const Pending& p, long x0, long y0, long x1, long y1) {
    Pending q = p;
    q.sx += x0 - p.x0;
    q.sy += y0 - p.y0;
    q.x0 = x0, q.y0 = y0, q.x1 = x1, q.y1 = y1;
    return q;
}

// Whether two parts put the same pixels wherever both lie.
bool Surface::SamePixels(const Pending& a, const Pending& b) {
    if (a.src != b.src) return false;
    if (!a.src) return a.fill == b.fill;
    // Equal offsets mean the same source pixel lands on the same place, however the parts were
    // cut: x 10 with sx 0 and x 15 with sx 5 both give -10.
    return a.sx - a.x0 == b.sx - b.x0 && a.sy - a.y0 == b.sy - b.y0;
}

// Splits each of parts around b: what lies inside b goes to inside(); what
// lies outside stays, as up to four parts.
template <class Inside>
void Surface::SplitAround(std::vector<Pending>& parts, std::vector<Pending>& scratch, Box b, Inside inside) {
    // The two vectors must differ, and a call made from inside() needs another scratch than the
    // outer one, or it would wipe the parts collected so far. Hence kept_ outside and scratch_
    // within in Expose.
    scratch.clear();
    for (const Pending& p : parts) {
        if (!Overlap(p.x0, p.x1, b.x0, b.x1) || !Overlap(p.y0, p.y1, b.y0, b.y1)) {
            scratch.push_back(p);
            continue;
        }
        const Box in{std::max(p.x0, b.x0), std::max(p.y0, b.y0), std::min(p.x1, b.x1), std::min(p.y1, b.y1)};
        inside(p, in);
        // Strips above and below take the full width, those beside just the rows of the hole. A 10
        // x 10 part with a hole from 3 to 5 both ways leaves rows 0-3, rows 5-10, and columns 0-3
        // and 5-10 of rows 3-5.
        if (p.y0 < in.y0) scratch.push_back(Piece(p, p.x0, p.y0, p.x1, in.y0));
        if (in.y1 < p.y1) scratch.push_back(Piece(p, p.x0, in.y1, p.x1, p.y1));
        if (p.x0 < in.x0) scratch.push_back(Piece(p, p.x0, in.y0, in.x0, in.y1));
        if (in.x1 < p.x1) scratch.push_back(Piece(p, in.x1, in.y0, p.x1, in.y1));
    }
    parts.swap(scratch);
}

namespace {
constexpr auto kDrop = [](const auto&, const auto&) {};
}  // namespace

void Surface::Expose(Box b) const {
    if (pending_.empty()) return;
    uint8_t* px = Mut();
    SplitAround(pending_, kept_, b, [&](const Pending& p, const Box& in) {
        // Only what does not already hold these very pixels is drawn.
        todo_.clear();
        todo_.push_back(Piece(p, in.x0, in.y0, in.x1, in.y1));
        for (const Pending& d : drawn_)
            if (SamePixels(p, d) && Overlap(d.x0, d.x1, in.x0, in.x1) && Overlap(d.y0, d.y1, in.y0, in.y1))
                SplitAround(todo_, scratch_, {d.x0, d.y0, d.x1, d.y1}, kDrop);
        // Rows are reported for what is really drawn, so a background put back over itself leaves
        // its rows unwritten.
        for (const Pending& t : todo_) {
            Written(t.y0, t.y1);
            const size_t n = static_cast<size_t>(t.x1 - t.x0);
            for (long y = t.y0; y < t.y1; ++y) {
                uint8_t* d = px + static_cast<size_t>(y) * w_ + t.x0;
                if (t.src)
                    std::copy_n(t.src->data() + static_cast<size_t>(t.sy + (y - t.y0)) * t.srcW + t.sx, n, d);
                else
                    std::fill_n(d, n, t.fill);
            }
        }
        // The old record goes before the new one is added, which keeps the parts in drawn_ from
        // overlapping.
        Invalidate(in);
        drawn_.push_back(Piece(p, in.x0, in.y0, in.x1, in.y1));
    });
    // Forgetting what is drawn costs some redrawing, not correctness. The held pictures can go
    // once neither list can point to them.
    if (drawn_.size() > kMostPending) drawn_.clear();
    if (pending_.empty() && drawn_.empty()) held_.clear();
}

// For an opaque part about to be laid over b: what was pending there would not be seen, so it is
// dropped undrawn.
void Surface::Cover(Box b) {
    if (!pending_.empty()) SplitAround(pending_, kept_, b, kDrop);
}

// For pixels about to change: a stale record would make Expose skip a part that does need drawing.
void Surface::Invalidate(Box b) const {
    if (!drawn_.empty()) SplitAround(drawn_, scratch_, b, kDrop);
}

void Surface::Defer(Pending p) {
    // Clearing the place first keeps pending parts from overlapping, so the order they are drawn
    // in does not matter.
    Cover({p.x0, p.y0, p.x1, p.y1});
    pending_.push_back(std::move(p));
    if (pending_.size() > kMostPending) Settle();
}

int Surface::BltFast(long x, long y, const Surface& src, Rect r, int flags) {
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) r = {0, 0, src.w_, src.h_};
    // An empty, negative or out-of-picture source draws nothing.
    if (r.left < 0 || r.top < 0 || r.right > src.w_ || r.bottom > src.h_ || r.right <= r.left ||
        r.bottom <= r.top)
        return 0;
    long sx0 = r.left, sy0 = r.top, sx1 = r.right, sy1 = r.bottom;
    // Clip against this surface.
    if (x < 0) { sx0 -= x; x = 0; }
    if (y < 0) { sy0 -= y; y = 0; }
    sx1 = std::min<long>(sx1, sx0 + (w_ - x));
    sy1 = std::min<long>(sy1, sy0 + (h_ - y));
    if (sx1 <= sx0 || sy1 <= sy0) return 0;
    const bool keyed = flags == kBltWaitSrcColorKey && src.keyed_;
    // Must come before px_ is held below: settling may write to the source, and even give it a new
    // buffer.
    src.Settle();
    const Box to{x, y, x + (sx1 - sx0), y + (sy1 - sy0)};
    if (!keyed) {
        // Holding the buffer keeps the part's bare pointer valid, and makes a later write to the
        // source go to a copy. The drawn records point into these buffers too, so they are cleared
        // along with them.
        if (std::none_of(held_.begin(), held_.end(), [&](const auto& h) { return h == src.px_; })) {
            if (held_.size() >= kMostHeld) {
                Settle();
                drawn_.clear();
                held_.clear();
            }
            held_.push_back(src.px_);
        }
        Defer({to.x0, to.y0, to.x1, to.y1, src.px_.get(), src.w_, sx0, sy0, 0});
        return 0;
    }
    // Pixels of the key colour let the surface show through, so what is pending beneath has to be
    // drawn first.
    Expose(to);
    Invalidate(to);
    Written(to.y0, to.y1);
    const size_t n = static_cast<size_t>(sx1 - sx0);
    const uint8_t k = src.key_;
    uint8_t* px = Mut();
    const uint8_t* from = src.px_->data();
    for (long sy = sy0; sy < sy1; ++sy) {
        const uint8_t* sp = from + static_cast<size_t>(sy) * src.w_ + sx0;
        uint8_t* d = px + static_cast<size_t>(y + (sy - sy0)) * w_ + x;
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
    Defer({x0, y0, x1, y1, nullptr, 0, 0, 0, static_cast<uint8_t>(value)});
    return 0;
}

void Surface::DrawBox(long x1, long y1, long x2, long y2) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x2 - x1 < 1 || y2 - y1 < 1) return;
    const uint8_t fore = ColorToIndex(fore_);
    const long top = std::max<long>(y1, 0), bottom = std::min<long>(y2, h_);
    const long left = std::max<long>(x1, 0), right = std::min<long>(x2, w_);
    if (right <= left || bottom <= top) return;
    // Filled in the outline's own colour, a box is one opaque rectangle.
    if (fillStyle_ == 0 && ColorToIndex(fill_) == fore) {
        Defer({left, top, right, bottom, nullptr, 0, 0, 0, fore});
        return;
    }
    // An outline, or a fill in another colour, is drawn directly; with no fill the interior keeps
    // what was there.
    Expose({left, top, right, bottom});
    Invalidate({left, top, right, bottom});
    Written(top, bottom);
    uint8_t* px = Mut();
    // Interior first, then the outline over it. Right and bottom lie outside.
    auto span = [&](long y, long xa, long xb, uint8_t v) {
        if (y < 0 || y >= h_) return;
        xa = std::max<long>(xa, 0);
        xb = std::min<long>(xb, w_);
        if (xb > xa) std::fill_n(px + static_cast<size_t>(y) * w_ + xa, xb - xa, v);
    };
    // Rows are walked only where the surface has them: a box far taller
    // than the screen costs no more than one that fits.
    if (fillStyle_ == 0) {
        const uint8_t fill = ColorToIndex(fill_);
        // A box from 10 to 20 has its outline on 10 and 19 and its interior on 11 to 18.
        for (long y = std::max(top, y1 + 1); y < std::min(bottom, y2 - 1); ++y) span(y, x1 + 1, x2 - 1, fill);
    }
    // The true edges are passed, not the clipped ones, so an edge beyond the surface is left out
    // rather than drawn along its border.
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
        Expose({left, top, right, bottom});
        Invalidate({left, top, right, bottom});
        Written(top, bottom);
        uint8_t* px = Mut();
        for (long dy = top; dy < bottom; ++dy)
            for (long dx = left; dx < right; ++dx)
                if (m.on[static_cast<size_t>(dy - y) * m.w + (dx - x)]) px[static_cast<size_t>(dy) * w_ + dx] = fore;
    }
    // Recorded with its unclipped position even when no pixel of it fell on the surface; Flip
    // passes the list on.
    texts_.push_back({text, static_cast<int>(x), static_cast<int>(y), fore_, font_.Size});
}

void Surface::SetForeColor(uint32_t c) { fore_ = c; }
void Surface::SetFillColor(uint32_t c) { fill_ = c; }
void Surface::SetFillStyle(int style) { fillStyle_ = style; }
void Surface::SetFont(const Font& font) {
    FontFileFor(font.Name);  // a face that cannot be found fails here
    font_ = font;
}

void Surface::SetColorKey(int flags, ColorKey key) {
    // A key is one palette index, not a range.
    if (flags != kColorKeySrcBlt || key.low != key.high || key.low > 255) throw GameError("Clé de couleur refusée");
    keyed_ = true;
    key_ = static_cast<uint8_t>(key.low);
}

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

void Surface::Flip(Surface*, int) {
    if (!host_ || !back_) throw GameError("Flip impossible");
    const uint8_t* pixels = std::as_const(*back_).Pixels();
    // The row flags go along just when there is one for each screen row; otherwise the host gets
    // null. They are reset after Present, so the next Flip reports what was written since this
    // one.
    host_->Present(pixels, back_->texts_, back_->written_.size() == static_cast<size_t>(kScreenH) ? back_->written_.data() : nullptr);
    std::fill(back_->written_.begin(), back_->written_.end(), uint8_t{0});
    back_->texts_.clear();
}

}  // namespace sg
