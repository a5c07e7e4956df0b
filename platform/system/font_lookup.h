#pragma once
// Finding the font file for a face: one file per system (fontconfig on
// Linux), chosen by the build.
#include <string>
#include <vector>

namespace sg {

// The font file used for a face name: the face itself where installed, else
// the closest condensed heavy sans that has the game's accented letters.
// Raises GameError when none is found.
std::string FindFontFile(const std::string& face);

// The families tried for a face, in order: the face itself, then condensed
// heavy sans faces that look like Impact. The same on every system.
std::vector<std::string> FamiliesToTry(const std::string& face);

// Frees what the lookup keeps, once no more lookups will come.
void ReleaseFontLookup();

}  // namespace sg
