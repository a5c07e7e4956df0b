/*
 * Turns a text into a one-bit mask in three steps: a face name leads to a font file, the file
 * opens as a font at one size, and the font draws the text. Each step keeps its results in a map
 * of one shared cache, so a repeated text costs a lookup. The lock covers the file map alone, so
 * calls to RenderText must not overlap.
 */
#include "platform/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <future>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

#include "platform/errors.h"
#include "platform/system/font_lookup.h"

namespace sg {
namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct FontCache {
    std::mutex m;  // guards files, which a prefetch may fill from another thread
    std::map<std::string, std::string> files;
    std::future<void> prefetch;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    std::map<std::tuple<std::string, int, std::string>, std::shared_ptr<const TextMask>> masks;
    // The prefetch is waited for first, as it may still write to files; fonts must close before
    // TTF_Quit ends the library.
    ~FontCache() {
        if (prefetch.valid()) prefetch.wait();
        for (auto& [k, f] : fonts) TTF_CloseFont(f);
        if (TTF_WasInit()) TTF_Quit();
        if (!files.empty()) ReleaseFontLookup();
    }
};

FontCache& Cache() {
    static FontCache c;
    return c;
}

// Impact itself first, then faces that look like it.
const char* const kFamilies[] = {"Impact",        "Anton",      "League Gothic", "Oswald",
                                 "Bebas Neue",    "Haettenschweiler", "DejaVu Sans Condensed",
                                 "Liberation Sans Narrow", "DejaVu Sans", "Liberation Sans"};

}  // namespace

// Asking for "impact" gives ten names, itself first; "Arial" gives eleven.
std::vector<std::string> FamiliesToTry(const std::string& face) {
    std::vector<std::string> families{face};
    for (const char* f : kFamilies)
        if (Lower(f) != Lower(face)) families.emplace_back(f);
    return families;
}

// The lock is held through the search, so a text drawn during a prefetch of its face waits for
// that result rather than searching too. The reference stays good because map entries do not move
// and none is erased.
const std::string& FontFileFor(const std::string& face) {
    auto& c = Cache();
    const auto key = Lower(face);
    std::lock_guard<std::mutex> lock(c.m);
    auto it = c.files.find(key);
    if (it == c.files.end()) it = c.files.emplace(key, FindFontFile(face)).first;
    return it->second;
}

void PrefetchFontFile(const std::string& face) {
    auto& c = Cache();
    // The future is waited on but never read with get, so it stays valid and later calls start
    // nothing, whatever their face.
    if (c.prefetch.valid()) return;
    c.prefetch = std::async(std::launch::async, [face] {
        try {
            FontFileFor(face);
        } catch (const GameError&) {
            // Reported again, where a text is drawn.
        }
    });
}

void FinishFontPrefetch() {
    auto& c = Cache();
    if (c.prefetch.valid()) c.prefetch.wait();
}

std::shared_ptr<const TextMask> RenderText(const std::string& face, int points, const std::string& utf8) {
    auto& c = Cache();
    auto mkey = std::make_tuple(Lower(face), points, utf8);
    if (auto it = c.masks.find(mkey); it != c.masks.end()) return it->second;
    // The game draws few distinct texts; a bound keeps a long session flat.
    if (c.masks.size() > 2048) c.masks.clear();

    auto fkey = std::make_pair(Lower(face), points);
    auto fit = c.fonts.find(fkey);
    if (fit == c.fonts.end()) {
        if (!TTF_WasInit() && TTF_Init() != 0) throw GameError(std::string("SDL_ttf : ") + TTF_GetError());
        // 20 points at this density make about 27 pixels.
        TTF_Font* f = TTF_OpenFontDPI(FontFileFor(face).c_str(), points, 96, 96);
        if (!f) throw GameError("Police illisible : " + FontFileFor(face));
        fit = c.fonts.emplace(fkey, f).first;
    }
    auto made = std::make_shared<TextMask>();
    TextMask& mask = *made;
    // An empty text keeps a mask of 0 by 0, since SDL_ttf fails on a text without width.
    if (!utf8.empty()) {
        SDL_Surface* s = TTF_RenderUTF8_Solid(fit->second, utf8.c_str(), SDL_Color{255, 255, 255, 255});
        if (!s) throw GameError(std::string("Texte impossible à dessiner : ") + TTF_GetError());
        mask.w = s->w;
        mask.h = s->h;
        mask.on.resize(static_cast<size_t>(s->w) * s->h);
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y) {
            // Rows lie pitch bytes apart, which may exceed w, while the mask has no padding: x 3,
            // y 2 at width 10 is entry 23.
            const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
            for (int x = 0; x < s->w; ++x) mask.on[static_cast<size_t>(y) * s->w + x] = row[x] != 0 ? 1 : 0;
        }
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
    }
    c.masks.emplace(std::move(mkey), made);
    return made;
}

}  // namespace sg
