#pragma once
// The game's files: finding them whatever their letter case, and reading
// and checking its pictures and sounds. What differs by system is in
// system/files_<system>.cpp; the rest in files.cpp.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"

namespace sg {

class Surface;

// Finds name inside folder without regard to letter case; "\" and "/" both
// separate. Returns the path to use (the exact spelling when nothing matches).
std::string ResolvePath(const std::string& folder, const std::string& name);
// The parts of a name that "\" and "/" separate, empty parts left out.
std::vector<std::string> NameParts(const std::string& name);

// The game's folder, found from the executable's: the folder itself when the
// pictures are beside the executable (a build, or Windows), else Debian's
// place for a game's data relative to it (PREFIX/games/ and
// PREFIX/share/games/shooting-gallery/), so a moved prefix still works.
std::string FindGameFolder(const std::string& exeFolder);
// Whether a regular file (or a link to one) is at path. One per system: on
// Windows std::filesystem would take a third of the game's size.
bool IsRegularFile(const std::string& path);

// The longest sound the game takes.
constexpr double kLongestSoundSeconds = 10.0;
// Checks a WAV file's header against its real size; false when malformed,
// of a layout the mixer does not play, without a whole frame of sound or
// longer than kLongestSoundSeconds.
bool ParseWav(const std::vector<uint8_t>& bytes, WavData& out);
// Reads a whole file, refusing files larger than limit; false on failure.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit);
// Decodes a BMP file already in memory into a surface; raises GameError.
std::shared_ptr<Surface> DecodeBmp(const std::vector<uint8_t>& bytes, const std::string& name);

}  // namespace sg
