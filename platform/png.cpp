/*
 * Builds a complete PNG in memory, with zlib doing the compression and the checksums, and then
 * writes it to disk in one go. Pixels become rows of RGBA bytes, which are compressed together and
 * wrapped in chunks after the signature. An empty result from EncodePng is how WritePng learns of
 * a failure.
 */
#include "platform/png.h"

#include <zlib.h>

#include <cstdio>

namespace sg {

namespace {
void Be32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}
}  // namespace

std::vector<uint8_t> EncodePng(int w, int h, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(w * 4 + 1) * h);
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y) * w + x];
            raw.insert(raw.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                   static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 24)});
        }
    }
    // zlen goes in as the worst-case room and comes back from compress2 as the real length, to
    // which z is then cut.
    uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
    z.resize(zlen);

    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&b](const char* type, const std::vector<uint8_t>& data) {
        Be32(b, static_cast<uint32_t>(data.size()));
        // Taken after the length field, because the checksum covers the type and data but not the
        // length.
        const size_t start = b.size();
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), data.begin(), data.end());
        Be32(b, static_cast<uint32_t>(crc32(0, b.data() + start, static_cast<uInt>(b.size() - start))));
    };
    std::vector<uint8_t> ihdr;
    Be32(ihdr, static_cast<uint32_t>(w));
    Be32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    return b;
}

bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& argb) {
    const std::vector<uint8_t> b = EncodePng(w, h, argb);
    // Checked before opening, so a failed encode does not truncate an existing file.
    if (b.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose comes first so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

}  // namespace sg
