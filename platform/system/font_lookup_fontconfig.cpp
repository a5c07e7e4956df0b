/*
 * Goes through the families FamiliesToTry gives for the face, in order, lists each one's installed
 * fonts through fontconfig, and returns the path of the heaviest upright font that has the needed
 * characters. A family without one gives way to the next, and GameError is thrown when none is
 * left. FindFontFile starts fontconfig itself, and ReleaseFontLookup shuts it down.
 */
#include "platform/system/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include "platform/errors.h"

namespace sg {

// Each family asked for by name: fc-match alone is no good, as fontconfig
// files Impact under "fantasy" and answers a missing Impact with a dingbats font.
std::string FindFontFile(const std::string& face) {
    if (!FcInit()) throw GameError("fontconfig ne démarre pas");
    // é, è, à, ù and some punctuation: a font lacking one is skipped, however heavy.
    const FcChar32 needed[] = {0xE9, 0xE8, 0xE0, 0xF9, '%', '!', '?'};
    for (const auto& family : FamiliesToTry(face)) {
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_WEIGHT, FC_WIDTH, FC_CHARSET, FC_SLANT, nullptr);
        FcFontSet* fs = FcFontList(nullptr, pat, os);
        std::string best;
        // Below any real weight, so the first font that passes is taken; weight 200 at width 75
        // then replaces 200 at 100.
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
                // Copied here, since the string belongs to the pattern and goes with the set
                // below.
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

// fontconfig's own set-up goes with the program.
void ReleaseFontLookup() { FcFini(); }

}  // namespace sg
