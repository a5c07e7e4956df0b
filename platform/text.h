#pragma once
// Text rendering for the 8-bit surfaces: the face found through fontconfig,
// glyphs from SDL_ttf, kept as one-bit masks so that a frame's texts cost
// little to draw again.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sg {

struct TextMask {
    int w = 0, h = 0;
    std::vector<uint8_t> on;  // w * h, 1 where the text is drawn
};

// The font file used for a face name: the face itself where installed, else
// the closest condensed heavy sans that has the game's accented letters.
// Raises GameError when none is found.
const std::string& FontFileFor(const std::string& face);

// Starts looking up a face's font file on another thread, so that the
// first text drawn need not wait for fontconfig.
void PrefetchFontFile(const std::string& face);
// Waits for a prefetch still running: before the process forks (a message
// box, a sound server started on demand), no other thread may be at work.
void FinishFontPrefetch();

// The mask of a text in a face at a size in points (96 dots per inch).
// Shared, so a mask held stays whole when the cache is emptied.
std::shared_ptr<const TextMask> RenderText(const std::string& face, int points, const std::string& utf8);

}  // namespace sg
