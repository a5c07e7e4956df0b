#!/usr/bin/python3
"""The browser version's font cutter (tools/subset_font.py) on small sources."""
import os
import subprocess
import sys
import tempfile
import unittest

from fontTools import ttLib

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools')
sys.path.insert(0, TOOLS)
import subset_font  # noqa: E402

FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf'
# What sizes the lines of text.
METRICS = {'head': ['unitsPerEm', 'flags'], 'hhea': ['ascent', 'descent', 'lineGap'],
           'OS/2': ['usWinAscent', 'usWinDescent', 'sTypoAscender', 'sTypoDescender', 'sTypoLineGap']}


def shape(font, name):
    """A glyph as FreeType reads it: bounds, outline or parts, and hinting program."""
    g = font['glyf'][name]
    bounds = [getattr(g, k, None) for k in ('xMin', 'yMin', 'xMax', 'yMax')]
    if g.isComposite():
        parts = [(shape(font, c.glyphName), c.x, c.y, c.flags) for c in g.components]
        return bounds, parts, g.program.getBytecode() if hasattr(g, 'program') else b''
    if g.numberOfContours == 0:
        return bounds, [], b''
    return bounds, (list(g.coordinates), g.endPtsOfContours, list(g.flags)), g.program.getBytecode()


class SubsetFont(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def source(self, text):
        path = os.path.join(self.dir.name, f'src{len(os.listdir(self.dir.name))}.cpp')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        return path

    def cut(self, *sources):
        out = os.path.join(self.dir.name, 'game.ttf')
        run = subprocess.run([os.path.join(TOOLS, 'subset_font.py'), FONT, out, *sources],
                             capture_output=True, text=True)
        return run, out

    def test_every_kind_of_literal_counts_and_comments_do_not(self):
        src = self.source('// « Ωmega » in a comment\n'
                          '/* ∑ across\n lines */\n'
                          'auto a = "Mouai c\'est \\"pas\\" mal";\n'
                          'auto b = u8"réussite", c = R"x(a)"b)x";\n'
                          "char d = '%'; long e = 1'000; char f = '\\\\';\n")
        drawn = set(subset_font.drawn_characters([src]))
        self.assertTrue(set('Mouai c\'est "pas" mal' + 'réussite' + 'a)"b' + '%\\' + '0123456789-') <= drawn)
        self.assertFalse(set('«»Ω∑') & drawn)

    def test_a_character_the_font_lacks_stops_the_cut_and_says_where(self):
        run, out = self.cut(self.source('auto ok = "Quitter";\n'), self.source('\nauto bad = "漢字";\n'))
        self.assertNotEqual(run.returncode, 0)
        self.assertIn('src1.cpp:2: "漢字"', run.stderr)
        self.assertIn('U+6F22', run.stderr)
        self.assertFalse(os.path.exists(out))

    def test_the_glyphs_kept_are_the_full_fonts_own(self):
        # Bounds or hinting rewritten would move the drawn pixels.
        run, out = self.cut(self.source('auto v = "Wow!! jamais vu quelqu\'un aussi précis : -10 %";\n'))
        self.assertEqual(run.returncode, 0, run.stderr)
        with ttLib.TTFont(FONT) as full, ttLib.TTFont(out) as cut:
            self.assertEqual(cut.getGlyphOrder()[0], '.notdef')
            for table in ('fpgm', 'prep', 'cvt ', 'gasp'):
                self.assertEqual(cut.getTableData(table), full.getTableData(table), table)
            full_cmap, cut_cmap = full.getBestCmap(), cut.getBestCmap()
            for code, name in cut_cmap.items():
                self.assertEqual(shape(cut, name), shape(full, full_cmap[code]), chr(code))
                self.assertEqual(cut['hmtx'][name], full['hmtx'][full_cmap[code]], chr(code))
            for table, fields in METRICS.items():
                self.assertEqual([getattr(cut[table], f) for f in fields], [getattr(full[table], f) for f in fields])
            self.assertEqual(set(chr(c) for c in cut_cmap),
                             set('Wow!! jamais vu quelqu\'un aussi précis : -10 %') | set(subset_font.NUMBERS))


if __name__ == '__main__':
    unittest.main()
