#pragma once
// The last frame a host showed, in palette indices, so that a present
// converts and sends only the band of rows that changed: most of a frame is
// the same background as before.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/host.h"

namespace sg {

class ShownFrame {
public:
    struct Band {
        int top, bottom;  // rows [top, bottom)
    };

    // The rows of pixels that differ from the frame kept; the whole frame
    // when none is kept.
    Band Changed(const uint8_t* pixels) const {
        Band b{0, kScreenH};
        if (rows_.size() != kFrameBytes) return b;
        auto same = [&](int y) {
            const size_t at = static_cast<size_t>(y) * kScreenW;
            return std::memcmp(pixels + at, rows_.data() + at, kScreenW) == 0;
        };
        while (b.top < kScreenH && same(b.top)) ++b.top;
        while (b.bottom > b.top && same(b.bottom - 1)) --b.bottom;
        return b;
    }

    // The band has been shown: it is now what the frame kept holds.
    void Keep(const uint8_t* pixels, Band b) {
        rows_.resize(kFrameBytes);
        const size_t from = static_cast<size_t>(b.top) * kScreenW;
        std::memcpy(rows_.data() + from, pixels + from, static_cast<size_t>(b.bottom - b.top) * kScreenW);
    }

    // What was shown is gone (a lost texture): the next frame goes whole.
    void Forget() { rows_.clear(); }

private:
    static constexpr size_t kFrameBytes = static_cast<size_t>(kScreenW) * kScreenH;
    std::vector<uint8_t> rows_;
};

}  // namespace sg
