#include <sys/stat.h>

#include "platform/errors.h"
#include "platform/system/font_lookup.h"

namespace sg {

// The page carries one font, the same face the desktop falls back to
// where Impact is missing, so that both draw the same texts.
std::string FindFontFile(const std::string& face) {
    static const std::string kBundled = "/fonts/game.ttf";
    struct stat st {};
    if (::stat(kBundled.c_str(), &st) != 0) throw GameError("Aucune police pour « " + face + " »");
    return kBundled;
}

void ReleaseFontLookup() {}

}  // namespace sg
