#pragma once
// The error box's text made visible whole, and broken into lines that fit
// the screen. SDL's X box sizes itself to its longest line and never wraps,
// so a long folder path pushes the box past both edges of a small screen,
// the file's name with it.
#include <cstddef>
#include <string>

namespace sg {

// The text with each byte that is no part of valid UTF-8 written as \xNN:
// the box would drop it, and a folder whose name holds one would not be
// the folder the box names.
inline std::string EscapeNonUtf8(const std::string& text) {
    const auto at = [&](size_t i) -> unsigned { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const auto follows = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) { return at(i) >= lo && at(i) <= hi; };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned b = at(i);
        size_t n = 0;  // the length of the sequence starting here, 0 when none
        if (b < 0x80) n = 1;
        else if (b >= 0xC2 && b <= 0xDF) n = follows(i + 1) ? 2 : 0;
        else if (b >= 0xE0 && b <= 0xEF) {
            // No overlong forms, no UTF-16 surrogates.
            const bool second =
                b == 0xE0 ? follows(i + 1, 0xA0) : b == 0xED ? follows(i + 1, 0x80, 0x9F) : follows(i + 1);
            n = second && follows(i + 2) ? 3 : 0;
        } else if (b >= 0xF0 && b <= 0xF4) {
            // Nothing overlong, nothing past U+10FFFF.
            const bool second =
                b == 0xF0 ? follows(i + 1, 0x90) : b == 0xF4 ? follows(i + 1, 0x80, 0x8F) : follows(i + 1);
            n = second && follows(i + 2) && follows(i + 3) ? 4 : 0;
        }
        if (n) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        static const char kHex[] = "0123456789ABCDEF";
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
        ++i;
    }
    return out;
}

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
