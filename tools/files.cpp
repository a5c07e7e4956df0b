/*
 * Builds BMP and icon files byte by byte in memory and writes them to disk, along with text, WAV
 * and PNG output. The BMP and icon layouts are assembled with the little-endian helpers, while
 * sound and PNG bytes come from encoders elsewhere. Except for PNG pictures, which the platform
 * layer writes itself, finished bytes go through one routine that replaces the target file and
 * turns failures into exceptions.
 */
#include "tools/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/palette.h"
#include "platform/png.h"
#include "tools/sounds.h"

namespace art {
namespace {

// Low byte first, bits above 16 dropped: 0x1234 is stored as 34 12.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int err = errno;
    // The close comes first in the test so that it also runs after a short write. It flushes
    // buffered bytes, so its failure counts as a failed write.
    if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
}

}  // namespace

void WriteText(const std::string& path, const std::string& text) { Save(path, {text.begin(), text.end()}); }

std::vector<uint8_t> EncodeBmp8(const std::vector<uint8_t>& idx, int w, int h) {
    // Rows are padded to a multiple of four bytes: a width of 5 gives 8, a width of 8 stays 8.
    const uint32_t stride = (static_cast<uint32_t>(w) + 3) & ~3u;
    const uint32_t offset = 14 + 40 + 256 * 4, image = stride * static_cast<uint32_t>(h);
    std::vector<uint8_t> b;
    b.reserve(offset + image);
    b.push_back('B');
    b.push_back('M');
    Put32(b, offset + image);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);  // BITMAPINFOHEADER
    Put32(b, static_cast<uint32_t>(w));
    Put32(b, static_cast<uint32_t>(h));  // positive: bottom-up
    Put16(b, 1);
    Put16(b, 8);
    Put32(b, 0);  // no compression
    Put32(b, image);
    Put32(b, 2835);  // 72 dpi
    Put32(b, 2835);
    Put32(b, 256);
    Put32(b, 0);
    // The palette must yield 256 entries, or the pixels would not begin at the offset declared
    // above.
    for (const auto& c : sg::Palette()) {
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
        b.push_back(0);
    }
    for (int y = h - 1; y >= 0; --y) {
        // Needs at least w * h indices, stored top row first.
        const auto row = idx.begin() + static_cast<ptrdiff_t>(y) * w;
        b.insert(b.end(), row, row + w);
        b.resize(b.size() + (stride - static_cast<uint32_t>(w)), 0);
    }
    return b;
}

void WriteBmp8(const std::string& path, const std::vector<uint8_t>& idx, int w, int h) {
    Save(path, EncodeBmp8(idx, w, h));
}

void WritePng(const std::string& path, const std::vector<uint32_t>& argb, int w, int h) {
    if (!sg::WritePng(path, w, h, argb)) throw std::runtime_error("cannot write " + path);
}

void WriteWav(const std::string& path, const std::vector<int16_t>& s, int rate) { Save(path, EncodeWav(s, rate)); }

void WriteIco(const std::string& path, const std::vector<std::vector<uint32_t>>& pictures,
              const std::vector<int>& sizes) {
    // Encoded before the directory is built, since each entry records its picture's byte length
    // and position.
    std::vector<std::vector<uint8_t>> pngs;
    for (size_t i = 0; i < sizes.size(); ++i) {
        pngs.push_back(sg::EncodePng(sizes[i], sizes[i], pictures[i]));
        if (pngs.back().empty()) throw std::runtime_error("cannot encode " + path);
    }
    std::vector<uint8_t> b;
    Put16(b, 0);
    Put16(b, 1);  // an icon, not a cursor
    Put16(b, static_cast<uint32_t>(sizes.size()));
    // Pictures follow the 6-byte header and 16-byte entries: with two sizes the first starts at
    // 38, and if it takes 500 bytes the second starts at 538.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const auto side = static_cast<uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]);  // 0 stands for 256
        b.insert(b.end(), {side, side, 0, 0});
        Put16(b, 1);   // planes
        Put16(b, 32);  // bits a pixel
        Put32(b, static_cast<uint32_t>(pngs[i].size()));
        Put32(b, offset);
        offset += static_cast<uint32_t>(pngs[i].size());
    }
    // Must keep the directory's order, which the offsets assume.
    for (const auto& png : pngs) b.insert(b.end(), png.begin(), png.end());
    Save(path, b);
}

}  // namespace art
