#!/usr/bin/python3
"""Cuts the browser version's font down to the characters the game can draw.

The characters are read from the game's own sources: every string and
character literal in them, and the digits and minus sign of the numbers it
draws. A text added to the game is so in the font at the next build, and a
character the font cannot give stops the build.

    subset_font.py FONT OUT SOURCE...

Hinting is kept: without it FreeType would draw other pixels than the
desktop's full font. The layout tables go: the page lays its texts out
without HarfBuzz, as the desktop's HarfBuzz does for this font in its
default script, glyph after glyph.
"""
import logging
import os
import re
import sys

from fontTools import subset, ttLib

# The numbers on screen are plain decimals with a leading "-" when negative.
NUMBERS = "0123456789-"

# A comment, a string literal (with its prefix, raw or not) or a character literal.
TOKEN = re.compile(r'''
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?:u8|[uUL])?R"(?P<delim>[^(\s]*)\((?P<raw>.*?)\)(?P=delim)"
  | (?:u8|[uUL])?"(?P<string>(?:[^"\\\n]|\\.)*)"
  | (?<![0-9A-Za-z_])(?:u8|[uUL])?'(?P<char>(?:[^'\\\n]|\\.)+)'
''', re.VERBOSE | re.DOTALL)

ESCAPE = re.compile(r'''\\(?:x([0-9A-Fa-f]+)|u([0-9A-Fa-f]{4})|U([0-9A-Fa-f]{8})|([0-7]{1,3})|(.))''', re.DOTALL)
SIMPLE = {'n': '\n', 't': '\t', 'r': '\r', 'a': '\a', 'b': '\b', 'f': '\f', 'v': '\v', '0': '\0'}


def unescape(text):
    def one(m):
        hex_, u4, u8, octal, other = m.groups()
        if hex_ or u4 or u8:
            return chr(int(hex_ or u4 or u8, 16))
        if octal:
            return chr(int(octal, 8))
        return SIMPLE.get(other, other)
    return ESCAPE.sub(one, text)


def literals(source):
    """Yields (line, text) for every string and character literal of a C++ source."""
    for m in TOKEN.finditer(source):
        if m.group('comment') is not None:
            continue
        line = source.count('\n', 0, m.start()) + 1
        if m.group('raw') is not None:
            yield line, m.group('raw')
        else:
            yield line, unescape(m.group('string') if m.group('string') is not None else m.group('char'))


def drawn_characters(paths):
    """Every printable character of the sources' literals and of numbers, each with where it was first seen."""
    where = {c: 'a number' for c in NUMBERS}
    for path in paths:
        with open(path, encoding='utf-8') as f:
            source = f.read()
        for line, text in literals(source):
            for c in text:
                if c.isprintable() and c not in where:
                    where[c] = f'{path}:{line}: "{text}"'
    return where


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    font, out, sources = argv[1], argv[2], argv[3:]
    where = drawn_characters(sources)
    logging.getLogger('fontTools.subset').setLevel(logging.ERROR)  # the tables it drops are not drawn from
    options = subset.Options()
    options.layout_features = []
    options.drop_tables += ['GSUB', 'GPOS', 'GDEF']
    # The names and the licence travel with the font.
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    options.notdef_outline = True
    options.recalc_timestamp = False
    # Loaded as the subsetter's own command does: bounds recomputed on
    # loading would move glyphs by a pixel.
    with subset.load_font(font, options) as full:
        sub = subset.Subsetter(options)
        sub.populate(text=''.join(sorted(where)))
        sub.subset(full)
        subset.save_font(full, out + '.tmp', options)
    with ttLib.TTFont(out + '.tmp') as made:
        cmap = made.getBestCmap()
    missing = [c for c in sorted(where) if ord(c) not in cmap]
    if missing:
        os.remove(out + '.tmp')
        for c in missing:
            print(f'{where[c]}: the font {font} has no "{c}" (U+{ord(c):04X})', file=sys.stderr)
        sys.exit(1)
    os.replace(out + '.tmp', out)


if __name__ == '__main__':
    main(sys.argv)
