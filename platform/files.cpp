#include "platform/files.h"

#include <SDL.h>

#include <cstring>
#include <unordered_map>

#include "platform/directx.h"
#include "platform/errors.h"
#include "platform/palette.h"

namespace sg {
namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Whether every pixel of a picture of up to 8 bits names a colour of its
// palette. Read from the file itself: SDL 2 refuses such a picture, SDL 3
// loads it, and the game must not depend on which one it runs on.
bool IndicesInPalette(const std::vector<uint8_t>& b, size_t offset, long w, long h, uint32_t bpp, size_t stride,
                      uint32_t colours) {
    if (colours >= (1u << bpp)) return true;
    const uint32_t mask = (1u << bpp) - 1;
    for (long y = 0; y < h; ++y) {
        const uint8_t* row = b.data() + offset + static_cast<size_t>(y) * stride;
        for (long x = 0; x < w; ++x) {
            const size_t bit = static_cast<size_t>(x) * bpp;
            // Pixels are packed from the high bits of each byte down.
            const uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & mask;
            if (index >= colours) return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> NameParts(const std::string& name) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < name.size()) {
        while (i < name.size() && (name[i] == '\\' || name[i] == '/')) ++i;
        size_t j = i;
        while (j < name.size() && name[j] != '\\' && name[j] != '/') ++j;
        if (j > i) parts.push_back(name.substr(i, j - i));
        i = j;
    }
    return parts;
}

std::string FindGameFolder(const std::string& exeFolder) {
    const auto holdsGame = [](const std::string& folder) { return IsRegularFile(ResolvePath(folder, "Target1.bmp")); };
    if (holdsGame(exeFolder)) return exeFolder;
    const auto cut = exeFolder.find_last_of('/');
    const std::string shared = (cut == std::string::npos ? std::string(".") : exeFolder.substr(0, cut)) +
                               "/share/games/shooting-gallery";
    // Nothing in either: the error for the first missing picture names the executable's folder.
    return holdsGame(shared) ? shared : exeFolder;
}

namespace {

constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;
// The tail every standard sub-format GUID of an extensible header shares.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The layouts the mixer plays: integer samples of 8, 16, 24 or 32 bits and
// 32-bit float, up to 8 channels, plain or behind an extensible header.
bool ReadWavFormat(const std::vector<uint8_t>& b, size_t body, uint32_t size, WavData& out) {
    if (size < 16) return false;
    uint16_t tag = U16(b, body);
    const uint16_t channels = U16(b, body + 2), align = U16(b, body + 12), bits = U16(b, body + 14);
    const uint32_t rate = U32(b, body + 4);
    if (tag == kExtensible) {
        if (size < 40 || U16(b, body + 16) < 22) return false;
        const uint16_t valid = U16(b, body + 18);
        if (valid > bits || std::memcmp(&b[body + 26], kGuidTail, sizeof kGuidTail) != 0)
            return false;
        tag = U16(b, body + 24);
    }
    const bool pcm = tag == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = tag == kFloat && bits == 32;
    if ((!pcm && !flt) || channels < 1 || channels > 8 || align != channels * bits / 8 || rate < 4000 ||
        rate > 192000)
        return false;
    out.channels = channels;
    out.rate = static_cast<int>(rate);
    out.bits = bits;
    return true;
}

}  // namespace

bool ParseWav(const std::vector<uint8_t>& b, WavData& out) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    bool haveFmt = false;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const uint32_t size = U32(b, at + 4);
        const size_t body = at + 8;
        if (size > b.size() - body) return false;  // a chunk that claims more than the file holds
        if (std::memcmp(&b[at], "fmt ", 4) == 0) {
            if (!ReadWavFormat(b, body, size, out)) return false;
            haveFmt = true;
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            if (!haveFmt) return false;
            const size_t frame = static_cast<size_t>(out.channels) * out.bits / 8;
            out.pcm.assign(b.begin() + static_cast<ptrdiff_t>(body),
                           b.begin() + static_cast<ptrdiff_t>(body + size - size % frame));
            // Not one whole frame is no sound at all; the mixer refuses to play it.
            // A long sound would be read again at every shot.
            return !out.pcm.empty() && out.Seconds() <= kLongestSoundSeconds;
        }
        at = body + size + (size & 1);
    }
    return false;
}

std::shared_ptr<Surface> DecodeBmp(const std::vector<uint8_t>& b, const std::string& name) {
    const auto bad = [&] { return GameError("Image illisible : " + name); };
    // SDL's reader allocates from the header before it checks the file, so
    // the header is checked against the real size first.
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') throw bad();
    const uint32_t offset = U32(b, 10), dib = U32(b, 14);
    if (dib != 12 && dib != 40 && dib != 52 && dib != 56 && dib != 108 && dib != 124) throw bad();
    if (14 + static_cast<size_t>(dib) > b.size()) throw bad();
    long w = 0, h = 0;
    uint32_t bpp = 0, compression = 0, colors = 0;
    if (dib == 12) {
        // The core header's sizes are unsigned, as SDL reads them: a height
        // of 0xFFFF is 65535 rows, not a top-down picture of one.
        w = U16(b, 18);
        h = U16(b, 20);
        bpp = U16(b, 24);
    } else {
        w = static_cast<int32_t>(U32(b, 18));
        h = static_cast<int32_t>(U32(b, 22));
        bpp = U16(b, 28);
        compression = U32(b, 30);
        colors = U32(b, 46);
    }
    const long ah = h < 0 ? -h : h;
    if (w <= 0 || ah == 0 || w > 4096 || ah > 4096) throw bad();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) throw bad();
    if (compression != 0 && compression != 3) throw bad();  // plain or bit-field pixels only
    if (bpp <= 8 && colors > (1u << bpp)) throw bad();
    const size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    if (offset < 14 + dib || offset > b.size() || stride * static_cast<size_t>(ah) > b.size() - offset) throw bad();
    if (bpp <= 8 && !IndicesInPalette(b, offset, w, ah, bpp, stride, colors ? colors : 1u << bpp)) throw bad();

    SDL_RWops* rw = SDL_RWFromConstMem(b.data(), static_cast<int>(b.size()));
    SDL_Surface* s = rw ? SDL_LoadBMP_RW(rw, 1) : nullptr;
    if (!s) throw bad();
    if (s->w != w || s->h != ah) {
        SDL_FreeSurface(s);
        throw bad();
    }
    auto out = std::make_shared<Surface>(s->w, s->h);
    uint8_t* dst = out->Pixels();
    if (s->format->BitsPerPixel == 8 && s->format->palette) {
        const SDL_Palette* pal = s->format->palette;
        uint8_t map[256] = {};
        for (int i = 0; i < pal->ncolors && i < 256; ++i)
            map[i] = NearestIndex({pal->colors[i].r, pal->colors[i].g, pal->colors[i].b});
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y) {
            const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
            for (int x = 0; x < s->w; ++x) dst[static_cast<size_t>(y) * s->w + x] = map[row[x]];
        }
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
        return out;
    }
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(s);
    if (!rgb) throw bad();
    SDL_LockSurface(rgb);
    std::unordered_map<uint32_t, uint8_t> seen;
    for (int y = 0; y < rgb->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) +
                                                            static_cast<ptrdiff_t>(y) * rgb->pitch);
        for (int x = 0; x < rgb->w; ++x) {
            const uint32_t c = row[x] & 0xFFFFFF;
            auto it = seen.find(c);
            if (it == seen.end())
                it = seen.emplace(c, NearestIndex({static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                                   static_cast<uint8_t>(c)}))
                         .first;
            dst[static_cast<size_t>(y) * rgb->w + x] = it->second;
        }
    }
    SDL_UnlockSurface(rgb);
    SDL_FreeSurface(rgb);
    return out;
}

}  // namespace sg
