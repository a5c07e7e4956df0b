#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora: a few small, valid files of each
kind, covering the header shapes the readers accept. Run by hand; the
files it makes are kept in corpus/."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    os.makedirs(os.path.join(HERE, target), exist_ok=True)
    with open(os.path.join(HERE, target, name), "wb") as f:
        f.write(data)


# ---- pictures ----
COLOURS = [(0, 0, 0), (255, 0, 255), (0, 255, 0), (0, 0, 255), (255, 255, 255), (250, 5, 0)]


def bmp(w, h, bpp, dib=40, top_down=False, bitfields=None):
    ncol = 1 << bpp if bpp <= 8 else 0
    pal = b""
    if bpp <= 8:
        for i in range(ncol):
            r, g, b = COLOURS[i % len(COLOURS)]
            pal += bytes([b, g, r]) + (b"" if dib == 12 else b"\0")
    masks = b"" if bitfields is None else struct.pack("<III", *bitfields)
    stride = (w * bpp + 31) // 32 * 4
    rows = []
    for y in range(h):
        bits = []
        for x in range(w):
            bits.append((x + 2 * y) % (ncol if ncol else len(COLOURS)))
        row = b""
        if bpp < 8:
            acc, n = 0, 0
            for v in bits:
                acc = (acc << bpp) | v
                n += bpp
                if n == 8:
                    row += bytes([acc])
                    acc, n = 0, 0
            if n:
                row += bytes([acc << (8 - n)])
        elif bpp == 8:
            row = bytes(bits)
        elif bpp == 16:
            for v in bits:
                r, g, b = COLOURS[v]
                row += struct.pack("<H", ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
        else:
            for v in bits:
                r, g, b = COLOURS[v]
                row += bytes([b, g, r]) + (b"\0" if bpp == 32 else b"")
        rows.append(row.ljust(stride, b"\0"))
    if not top_down:
        rows.reverse()
    pixels = b"".join(rows)
    if dib == 12:
        info = struct.pack("<IHHHH", 12, w, h, 1, bpp)
    else:
        comp = 3 if bitfields else 0
        info = struct.pack("<IiiHHIIiiII", dib, w, -h if top_down else h, 1, bpp, comp, len(pixels),
                           2835, 2835, ncol, 0)
        info = info.ljust(dib, b"\0")
    offset = 14 + len(info) + len(masks) + len(pal)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return head + info + masks + pal + pixels


put("bmp", "1bit_9x3.bmp", bmp(9, 3, 1))
put("bmp", "4bit_5x3.bmp", bmp(5, 3, 4))
put("bmp", "8bit_5x4.bmp", bmp(5, 4, 8))
put("bmp", "8bit_core_3x2.bmp", bmp(3, 2, 8, dib=12))
put("bmp", "16bit_bitfields_3x3.bmp", bmp(3, 3, 16, bitfields=(0x7C00, 0x03E0, 0x001F)))
put("bmp", "24bit_topdown_5x3.bmp", bmp(5, 3, 24, top_down=True))
put("bmp", "32bit_v4_4x2.bmp", bmp(4, 2, 32, dib=108))
# A core header 65535 rows tall over one row of pixels: once read as a
# top-down picture of one row, which let SDL allocate 78 MB for it.
tall = bmp(400, 1, 24, dib=12)
put("bmp", "core_height_ffff.bmp", tall[:20] + struct.pack("<H", 0xFFFF) + tall[22:])
# Sizes far beyond what the file holds, to be refused before anything is
# allocated for them.
small = bmp(4, 4, 8)
put("bmp", "huge_100000.bmp", small[:18] + struct.pack("<ii", 100000, 100000) + small[26:])
put("bmp", "largest_4096_tiny.bmp", small[:18] + struct.pack("<ii", 4096, 4096) + small[26:])


# ---- sounds ----
def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def fmt(channels, rate, bits, tag=1):
    align = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits))


def fmt_extensible(channels, rate, bits, valid, sub_tag):
    align = channels * bits // 8
    guid = struct.pack("<H", sub_tag) + bytes([0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    return chunk(b"fmt ", struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * align, align, bits, 22, valid,
                                      (1 << channels) - 1) + guid)


def wav(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


put("wav", "pcm16_stereo.wav", wav(fmt(2, 22050, 16), chunk(b"data", bytes(range(0, 64)))))
put("wav", "pcm8_mono.wav", wav(fmt(1, 8000, 8), chunk(b"data", bytes(range(128, 160)))))
put("wav", "list_odd_pad.wav", wav(fmt(1, 11025, 16), chunk(b"LIST", b"INFOabc"), chunk(b"data", b"\1\2\3\4")))
put("wav", "fact_then_data.wav", wav(fmt(2, 44100, 8), chunk(b"fact", struct.pack("<I", 2)), chunk(b"data", b"\0\1\2\3")))
put("wav", "float32_48k.wav", wav(fmt(2, 48000, 32, tag=3), chunk(b"data", struct.pack("<4f", 0.5, -0.5, 0.25, -1.0))))
put("wav", "pcm24_mono.wav", wav(fmt(1, 22050, 24), chunk(b"data", bytes(range(0, 12)))))
put("wav", "extensible_pcm16.wav", wav(fmt_extensible(2, 44100, 16, 16, 1), chunk(b"data", bytes(range(0, 16)))))
put("wav", "extensible_float_24valid.wav", wav(fmt_extensible(1, 22050, 32, 24, 3), chunk(b"data", bytes(range(0, 16)))))

# ---- best scores ----
put("best_score", "two_records.dat", struct.pack("<h", 123).ljust(128, b"\0") + struct.pack("<h", -7).ljust(128, b"\0"))
put("best_score", "first_only.dat", struct.pack("<h", 460).ljust(128, b"\0"))
put("best_score", "cut_in_second.dat", struct.pack("<h", 5).ljust(128, b"\xff") + b"\x01")

# ---- replays (docs/replay.md) ----
import zlib


def replay(mode, score, state, result, tape, version=1):
    body = b"SGREPLAY" + struct.pack("<HHiHHI", version, mode, score, len(state), len(result), len(tape))
    body += b"".join(struct.pack("<q", v) for v in state + result) + tape
    return body + struct.pack("<I", zlib.crc32(body))


move = lambda x, y: b"\0" + struct.pack("<ff", x, y)
tape = (b"\x80" + struct.pack("<Q", 1_000_000) + b"\x05\x82\x81" + struct.pack("<d", 43200.5)
        + b"\x83" + struct.pack("<H", 3) + move(225.0, 295.5) + b"\x01\x02" + b"\x84" + struct.pack("<i", 1)
        + b"\x85\x01\x86\x00\x7f\x00")
put("replay", "every_answer.sgreplay", replay(1, 120, [1, 15, 4, -3], [120, 15, 4], tape))
put("replay", "scope_no_result.sgreplay", replay(2, -5, [2], [], b"\x82"))
