#pragma once
// Text for a terminal or a message box, shown as the bytes it holds: a
// folder's name may hold anything but '/' and NUL.
#include <string>

namespace sg {

// The text with each byte that is no part of valid UTF-8, and each control
// character, written as an escape: \n, \r and \t, else \xNN, byte by byte.
// A box drops bytes that are not UTF-8, and would break its line at a
// newline; a terminal would act on an escape sequence (clear itself, take a
// new title). A name with those bytes is then shown as the name it is.
inline std::string Printable(const std::string& text) {
    const auto at = [&](size_t i) -> unsigned { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const auto follows = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) { return at(i) >= lo && at(i) <= hi; };
    static const char kHex[] = "0123456789ABCDEF";
    const auto escape = [&](std::string& out, unsigned b) {
        out += '\\';
        if (b == '\n') out += 'n';
        else if (b == '\r') out += 'r';
        else if (b == '\t') out += 't';
        else {
            out += 'x';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned b = at(i);
        size_t n = 0;  // the length of the sequence starting here, 0 when none
        if (b < 0x80) n = b >= 0x20 && b != 0x7F ? 1 : 0;
        // U+0080 to U+009F are control characters too (0xC2 0x9B is CSI).
        else if (b >= 0xC2 && b <= 0xDF) n = follows(i + 1, b == 0xC2 ? 0xA0 : 0x80) ? 2 : 0;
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
        escape(out, b);
        ++i;
    }
    return out;
}

}  // namespace sg
