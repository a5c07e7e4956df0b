#pragma once
// The error box's text broken into lines that fit the screen. SDL's X box
// sizes itself to its longest line and never wraps, so a long folder path
// pushes the box past both edges of a small screen, the file's name with it.
#include <cstddef>
#include <string>

namespace sg {

// Lines of at most `columns` characters (UTF-8 code points): each longer
// line is broken after the last path separator that keeps it within them,
// else at its last space, else at `columns` itself. Only line breaks are
// added; a space broken at becomes the break.
inline std::string BreakLongLines(const std::string& text, size_t columns) {
    if (columns == 0) return text;
    const auto next = [&](size_t i) {
        do ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80);
        return i;
    };
    std::string out;
    size_t at = 0;  // start of what is left of the current line
    while (at < text.size()) {
        size_t i = at, n = 0, afterSeparator = 0, space = std::string::npos;
        while (i < text.size() && text[i] != '\n' && n < columns) {
            if (text[i] == '/' || text[i] == '\\') afterSeparator = i + 1;
            if (text[i] == ' ' && i > at) space = i;
            i = next(i);
            ++n;
        }
        if (i >= text.size() || text[i] == '\n') {  // the rest of the line fits
            out.append(text, at, i + 1 - at);
            at = i + 1;
            continue;
        }
        if (afterSeparator > at && afterSeparator < i + 1) {
            out.append(text, at, afterSeparator - at);
            at = afterSeparator;
        } else if (space != std::string::npos) {
            out.append(text, at, space - at);
            at = space + 1;
        } else {
            out.append(text, at, i - at);
            at = i;
        }
        out += '\n';
    }
    return out;
}

}  // namespace sg
