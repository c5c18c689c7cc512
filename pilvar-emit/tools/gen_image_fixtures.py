#!/usr/bin/env python3
"""Writes the tiny image files that the image tests read.

Every file is built byte by byte here, so the fixtures hold exactly the
header fields, tags and frames a test is about. Run it from anywhere; it
rewrites pilvar-emit/tests/data/image/ and the image facts and image
preparation fuzz seeds.
"""

import struct
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "tests" / "data" / "image"
SEEDS = ROOT / "tests" / "fuzz" / "image_facts"
PREPARE_SEEDS = ROOT / "tests" / "fuzz" / "image_prepare"


# --- TIFF ------------------------------------------------------------------

SHORT, LONG, RATIONAL = 3, 4, 5


def tiff(pages):
    """A little-endian TIFF. Each page is (tags, strip): tags maps a tag to
    (type, [values]); the strip offset and byte count are filled in."""
    out = bytearray(b"II*\x00\x00\x00\x00\x00")
    ifd_link = 4  # where the offset of the next IFD goes
    for tags, strip in pages:
        strip_at = len(out)
        out += strip
        if len(out) % 2:
            out += b"\x00"
        tags = dict(tags)
        tags[273] = (LONG, [strip_at])
        tags[279] = (LONG, [len(strip)])
        tags.setdefault(259, (SHORT, [1]))
        tags.setdefault(284, (SHORT, [1]))
        tags.setdefault(278, (LONG, [tags[257][1][0]]))
        # Values that do not fit in four bytes go before the IFD.
        inline = {}
        for tag, (kind, values) in sorted(tags.items()):
            if kind == SHORT:
                data = struct.pack("<%dH" % len(values), *values)
            elif kind == LONG:
                data = struct.pack("<%dI" % len(values), *values)
            else:
                data = b"".join(struct.pack("<II", n, d) for n, d in values)
            if len(data) > 4:
                at = len(out)
                out += data
                if len(out) % 2:
                    out += b"\x00"
                inline[tag] = (kind, len(values), struct.pack("<I", at))
            else:
                inline[tag] = (kind, len(values), data.ljust(4, b"\x00"))
        ifd_at = len(out)
        struct.pack_into("<I", out, ifd_link, ifd_at)
        out += struct.pack("<H", len(inline))
        for tag in sorted(inline):
            kind, count, field = inline[tag]
            out += struct.pack("<HHI", tag, kind, count) + field
        ifd_link = len(out)
        out += b"\x00\x00\x00\x00"
    return bytes(out)


def tiled_tiff(width, height, tile, tiles, order):
    """A one-page little-endian 16-bit grey TIFF in deflated tiles of
    tile x tile pixels, given as they are stored, so one can be damaged.
    The directory lists its tags in `order`, which need not be sorted."""
    out = bytearray(b"II*\x00\x00\x00\x00\x00")
    offsets = []
    for data in tiles:
        offsets.append(len(out))
        out += data
        if len(out) % 2:
            out += b"\x00"
    tables = {}
    for tag, values in ((324, offsets), (325, [len(t) for t in tiles])):
        tables[tag] = len(out)
        out += struct.pack("<%dI" % len(values), *values)
    tags = {
        256: (SHORT, 1, struct.pack("<HH", width, 0)),
        257: (SHORT, 1, struct.pack("<HH", height, 0)),
        258: (SHORT, 1, struct.pack("<HH", 16, 0)),
        259: (SHORT, 1, struct.pack("<HH", 8, 0)),
        262: (SHORT, 1, struct.pack("<HH", 1, 0)),
        277: (SHORT, 1, struct.pack("<HH", 1, 0)),
        322: (SHORT, 1, struct.pack("<HH", tile, 0)),
        323: (SHORT, 1, struct.pack("<HH", tile, 0)),
        324: (LONG, len(tiles), struct.pack("<I", tables[324])),
        325: (LONG, len(tiles), struct.pack("<I", tables[325])),
    }
    struct.pack_into("<I", out, 4, len(out))
    out += struct.pack("<H", len(order))
    for tag in order:
        kind, count, field = tags[tag]
        out += struct.pack("<HHI", tag, kind, count) + field
    return bytes(out + b"\x00\x00\x00\x00")


def tiff_page(width, height, photometric, bits, samples, strip, extra=None,
              sample_format=None, more=None):
    tags = {
        256: (LONG, [width]),
        257: (LONG, [height]),
        258: (SHORT, [bits] * samples),
        262: (SHORT, [photometric]),
        277: (SHORT, [samples]),
    }
    if extra is not None:
        tags[338] = (SHORT, [extra])
    if sample_format is not None:
        tags[339] = (SHORT, [sample_format] * samples)
    if more:
        tags.update(more)
    return tags, strip


def u16le(values):
    return struct.pack("<%dH" % len(values), *values)


def pack_bits(values, bits, width):
    """Rows of samples packed from the most significant bit down, each row
    starting on a byte boundary."""
    out = bytearray()
    for row in range(len(values) // width):
        acc, used = 0, 0
        for v in values[row * width:(row + 1) * width]:
            acc = (acc << bits) | v
            used += bits
            if used == 8:
                out.append(acc)
                acc, used = 0, 0
        if used:
            out.append(acc << (8 - used))
    return bytes(out)


# --- BMP -------------------------------------------------------------------

def bmp_rows(width, height, pixels):
    """24-bit rows, bottom-up, each padded to four bytes; pixels are RGB."""
    out = bytearray()
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = pixels[y * width + x]
            row += bytes((b, g, r))
        while len(row) % 4:
            row.append(0)
        out += row
    return bytes(out)


def bmp(width, height, pixels, ppm_x, ppm_y):
    data = bmp_rows(width, height, pixels)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data),
                       ppm_x, ppm_y, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return head + info + data


def bmp_os2(width, height, pixels):
    data = bmp_rows(width, height, pixels)
    info = struct.pack("<IHHHH", 12, width, height, 1, 24)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return head + info + data


# --- GIF -------------------------------------------------------------------

def lzw_literal(indices):
    """LZW data (minimum code size 2) that sends every pixel as a literal code
    and clears the table before it could grow past 3-bit codes."""
    codes = []
    for i in range(0, len(indices), 2):
        codes.append(4)  # clear
        codes.extend(indices[i:i + 2])
    codes.append(5)  # end of information
    return pack_codes(codes, 3)


def pack_codes(codes, size):
    acc, used, out = 0, 0, bytearray()
    for c in codes:
        acc |= c << used
        used += size
        while used >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            used -= 8
    if used:
        out.append(acc)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes((len(chunk),)) + chunk
    return bytes(out + b"\x00")


def gif(width, height, frames):
    """Frames are raw LZW data for full-size frames with a 4-colour table."""
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x81, 0, 0)
    out += bytes((0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255))
    if len(frames) > 1:
        out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for lzw in frames:
        out += b"\x21\xF9\x04\x00\x0A\x00\x00\x00"  # 0.1 s per frame
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        out += b"\x02" + sub_blocks(lzw)
    return bytes(out + b"\x3B")


# --- PNG -------------------------------------------------------------------

def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png_grey(width, height, extra=()):
    """An 8-bit grey PNG with the chunks of `extra` placed before IDAT."""
    raw = b"".join(b"\x00" + bytes(range(width)) for _ in range(height))
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
    for kind, data in extra:
        out += png_chunk(kind, data)
    return out + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b"")


# --- the fixtures ----------------------------------------------------------

def fixtures():
    f = {}
    red, white, black = (255, 0, 0), (255, 255, 255), (0, 0, 0)
    px = [red, white, black, (0, 0, 255), (0, 255, 0), (10, 20, 30)]

    f["rgb24_72dpi.bmp"] = bmp(3, 2, px, 2835, 2835)
    f["rgb24_no_dpi.bmp"] = bmp(3, 2, px, 0, 0)
    f["os2.bmp"] = bmp_os2(3, 2, px)
    f["damaged.bmp"] = bmp(3, 2, px, 2835, 2835)[:60]

    rgb = bytes(v for p in px for v in p)
    f["rgb8.tif"] = tiff([tiff_page(3, 2, 2, 8, 3, rgb)])
    f["rgb16.tif"] = tiff([tiff_page(3, 2, 2, 16, 3, u16le([v * 256 + 0x7F for v in rgb]))])
    f["grey1.tif"] = tiff([tiff_page(3, 2, 1, 1, 1, pack_bits([0, 1, 0, 1, 1, 0], 1, 3))])
    f["grey4.tif"] = tiff([tiff_page(3, 1, 1, 4, 1, pack_bits([7, 0, 15], 4, 3))])
    f["grey_alpha16.tif"] = tiff([tiff_page(2, 1, 1, 16, 2, u16le([0x1234, 0xFFFF, 0xABCD, 0x00FF]), extra=2)])
    f["rgba8.tif"] = tiff([tiff_page(2, 1, 2, 8, 4, bytes((1, 2, 3, 4, 5, 6, 7, 8)), extra=2)])
    f["cmyk8.tif"] = tiff([tiff_page(3, 1, 5, 8, 4, bytes((0, 0, 0, 0, 0, 255, 255, 0, 10, 20, 30, 255)))])
    f["cmyka8.tif"] = tiff([tiff_page(1, 1, 5, 8, 5, bytes((0, 255, 255, 0, 77)), extra=2)])
    f["grey32.tif"] = tiff([tiff_page(1, 1, 1, 32, 1, b"\x00\x00\x80\x3F", sample_format=3)])

    # 3 x 2 grey with distinct values, to see where each pixel lands.
    grey6 = bytes((10, 20, 30, 40, 50, 60))
    for orientation in (0, 6, 12):
        f["orient%d.tif" % orientation] = tiff(
            [tiff_page(3, 2, 1, 8, 1, grey6, more={274: (SHORT, [orientation])})])
    f["orient_none.tif"] = tiff([tiff_page(3, 2, 1, 8, 1, grey6)])

    f["res300.tif"] = tiff([tiff_page(1, 1, 1, 8, 1, b"\x80", more={282: (RATIONAL, [(300, 1)])})])
    f["res300_cm.tif"] = tiff([tiff_page(1, 1, 1, 8, 1, b"\x80", more={
        282: (RATIONAL, [(300, 1)]), 296: (SHORT, [3])})])
    f["res300_none.tif"] = tiff([tiff_page(1, 1, 1, 8, 1, b"\x80", more={
        282: (RATIONAL, [(300, 1)]), 296: (SHORT, [1])})])

    palette = tiff_page(2, 1, 3, 8, 1, bytes((0, 1)), more={320: (SHORT, [0] * 768)})
    pages = [tiff_page(3, 2, 2, 8, 3, rgb), tiff_page(3, 1, 1, 4, 1, pack_bits([7, 0, 15], 4, 3)),
             tiff_page(1, 1, 1, 8, 1, b"\x80")]
    f["three_pages.tif"] = tiff(pages)
    f["palette_third.tif"] = tiff(pages[:2] + [palette])
    f["ycbcr.tif"] = tiff([tiff_page(1, 1, 6, 8, 3, b"\x80\x80\x80")])
    # 512 x 512 in sixteen tiles, so the decoder works on several at once;
    # the sixth tile holds bytes that do not inflate.
    tiles = [zlib.compress(bytes(128 * 128 * 2))] * 16
    tiles[5] = b"\x78\x9c" + bytes(range(7, 47))
    f["tiled16_bad_tile.tif"] = tiled_tiff(512, 512, 128, tiles,
                                           [324, 258, 256, 325, 262, 257, 323, 259, 322, 277])
    f["four_pages16.tif"] = tiff([tiff_page(1, 1, 1, 16, 1, u16le([0x8000 + i])) for i in range(4)])

    f["still.gif"] = gif(2, 2, [lzw_literal([0, 1, 2, 3])])
    f["animated.gif"] = gif(2, 2, [lzw_literal([0, 1, 2, 3]), lzw_literal([3, 2, 1, 0])])
    # The second frame starts with a code that is neither a colour nor a
    # table entry.
    f["bad_second_frame.gif"] = gif(2, 2, [lzw_literal([0, 1, 2, 3]), pack_codes([4, 7, 7, 7, 5], 3)])

    f["grey8.png"] = png_grey(4, 3)
    return f


def seeds(fixtures):
    s = {name: fixtures[name] for name in ("rgb24_72dpi.bmp", "os2.bmp", "rgb8.tif",
                                           "orient6.tif", "res300_cm.tif", "still.gif",
                                           "animated.gif", "grey8.png")}
    s["phys.png"] = png_grey(2, 2, [(b"pHYs", struct.pack(">IIB", 11811, 11811, 1))])
    exif = (b"MM\x00\x2A\x00\x00\x00\x08\x00\x01"
            + struct.pack(">HHII", 0x0112, SHORT, 1, 6 << 16) + b"\x00\x00\x00\x00")
    s["exif.png"] = png_grey(2, 2, [(b"eXIf", exif)])
    s["jfif.jpg"] = (b"\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x02\x00\x76\x00\x76\x00\x00"
                     b"\xFF\xE1" + struct.pack(">H", len(exif) + 8) + b"Exif\x00\x00" + exif
                     + b"\xFF\xC0\x00\x11\x08\x0B\xB8\x0F\xA0\x03\x01\x11\x00\x02\x11\x01\x03\x11\x01"
                     b"\xFF\xD9")
    s["vp8x.webp"] = (b"RIFF\x16\x00\x00\x00WEBPVP8X\x0A\x00\x00\x00\x00\x00\x00\x00"
                      b"\x3F\x00\x00\x1F\x00\x00")
    s["icon.svg"] = (b"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                     b"xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 200 100\" width=\"2in\">"
                     b"<use xlink:href=\"other.svg#a\"/></svg>")
    return s


def prepare_seeds(fixtures, facts_seeds):
    s = {name: fixtures[name] for name in ("rgb24_72dpi.bmp", "three_pages.tif",
                                           "four_pages16.tif", "tiled16_bad_tile.tif", "animated.gif",
                                           "grey8.png")}
    s.update({name: facts_seeds[name] for name in ("jfif.jpg", "vp8x.webp", "icon.svg")})
    return s


def main():
    f = fixtures()
    OUT.mkdir(parents=True, exist_ok=True)
    for name, data in sorted(f.items()):
        (OUT / name).write_bytes(data)
    SEEDS.mkdir(parents=True, exist_ok=True)
    facts_seeds = seeds(f)
    for name, data in sorted(facts_seeds.items()):
        (SEEDS / name).write_bytes(data)
    PREPARE_SEEDS.mkdir(parents=True, exist_ok=True)
    for name, data in sorted(prepare_seeds(f, facts_seeds).items()):
        (PREPARE_SEEDS / name).write_bytes(data)


if __name__ == "__main__":
    main()
