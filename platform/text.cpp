#include "platform/text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <future>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

#include "platform/errors.h"

namespace sg {
namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Families tried in order; Impact itself first, then condensed heavy sans
// faces that look like it. fc-match alone is no good: fontconfig files
// Impact under "fantasy" and answers a missing Impact with a dingbats font.
const char* const kFamilies[] = {"Impact",        "Anton",      "League Gothic", "Oswald",
                                 "Bebas Neue",    "Haettenschweiler", "DejaVu Sans Condensed",
                                 "Liberation Sans Narrow", "DejaVu Sans", "Liberation Sans"};

std::string FindFontFile(const std::string& face) {
    if (!FcInit()) throw GameError("fontconfig ne démarre pas");
    std::vector<std::string> families;
    families.push_back(face);
    for (const char* f : kFamilies)
        if (Lower(f) != Lower(face)) families.emplace_back(f);
    const FcChar32 needed[] = {0xE9, 0xE8, 0xE0, 0xF9, '%', '!', '?'};
    for (const auto& family : families) {
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_WEIGHT, FC_WIDTH, FC_CHARSET, FC_SLANT, nullptr);
        FcFontSet* fs = FcFontList(nullptr, pat, os);
        std::string best;
        int bestWeight = -1, bestWidth = 1000;
        for (int i = 0; fs && i < fs->nfont; ++i) {
            FcPattern* p = fs->fonts[i];
            FcChar8* file = nullptr;
            FcCharSet* cs = nullptr;
            int weight = 0, width = 100, slant = 0;
            if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
            if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch) continue;
            FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(p, FC_WIDTH, 0, &width);
            FcPatternGetInteger(p, FC_SLANT, 0, &slant);
            if (slant != FC_SLANT_ROMAN) continue;
            bool all = true;
            for (FcChar32 c : needed) all = all && FcCharSetHasChar(cs, c);
            if (!all) continue;
            // Heaviest first, then narrowest.
            if (weight > bestWeight || (weight == bestWeight && width < bestWidth)) {
                best = reinterpret_cast<const char*>(file);
                bestWeight = weight;
                bestWidth = width;
            }
        }
        if (fs) FcFontSetDestroy(fs);
        FcObjectSetDestroy(os);
        FcPatternDestroy(pat);
        if (!best.empty()) return best;
    }
    throw GameError("Aucune police pour « " + face + " »");
}

struct FontCache {
    std::mutex m;  // guards files, which a prefetch may fill from another thread
    std::map<std::string, std::string> files;
    std::future<void> prefetch;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    std::map<std::tuple<std::string, int, std::string>, TextMask> masks;
    ~FontCache() {
        if (prefetch.valid()) prefetch.wait();
        for (auto& [k, f] : fonts) TTF_CloseFont(f);
        if (TTF_WasInit()) TTF_Quit();
        if (!files.empty()) FcFini();  // fontconfig's own set-up goes with the program
    }
};

FontCache& Cache() {
    static FontCache c;
    return c;
}

}  // namespace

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

const TextMask& RenderText(const std::string& face, int points, const std::string& utf8) {
    auto& c = Cache();
    auto mkey = std::make_tuple(Lower(face), points, utf8);
    if (auto it = c.masks.find(mkey); it != c.masks.end()) return it->second;
    // The game draws few distinct texts; a bound keeps a long session flat.
    if (c.masks.size() > 2048) c.masks.clear();

    auto fkey = std::make_pair(Lower(face), points);
    auto fit = c.fonts.find(fkey);
    if (fit == c.fonts.end()) {
        if (!TTF_WasInit() && TTF_Init() != 0) throw GameError(std::string("SDL_ttf : ") + TTF_GetError());
        TTF_Font* f = TTF_OpenFontDPI(FontFileFor(face).c_str(), points, 96, 96);
        if (!f) throw GameError("Police illisible : " + FontFileFor(face));
        fit = c.fonts.emplace(fkey, f).first;
    }
    TextMask mask;
    if (!utf8.empty()) {
        SDL_Surface* s = TTF_RenderUTF8_Solid(fit->second, utf8.c_str(), SDL_Color{255, 255, 255, 255});
        if (!s) throw GameError(std::string("Texte impossible à dessiner : ") + TTF_GetError());
        mask.w = s->w;
        mask.h = s->h;
        mask.on.resize(static_cast<size_t>(s->w) * s->h);
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y) {
            const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
            for (int x = 0; x < s->w; ++x) mask.on[static_cast<size_t>(y) * s->w + x] = row[x] != 0 ? 1 : 0;
        }
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
    }
    return c.masks.emplace(mkey, std::move(mask)).first->second;
}

}  // namespace sg
