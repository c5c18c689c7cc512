#!/usr/bin/env python3
"""Writes the notebook fixture that holds every kind of cell and output.

The pictures in it are built byte by byte (whole PNGs and a whole JPEG,
which are decoded before they are placed, one PNG cut short, which is
not, and a small SVG), so the notebook stays readable. Run it from
anywhere; it rewrites pilvar-emit/tests/data/notebook/every_output.ipynb
and the same file as a seed of the notebook fuzz target.
"""

import base64
import json
import struct
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "tests" / "data" / "notebook" / "every_output.ipynb"
SEED = ROOT / "tests" / "fuzz" / "notebook_read" / "every_output"


def whole_png(width, height):
    """A PNG whose pixels decode too (opaque black): a picture the writer
    places only when it reads to its end."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\x00\x00\x00\xff" * width for _ in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


def jpeg(width, height):
    """A whole baseline grey JPEG of one flat tone: every block is a zero
    DC difference and an end of block, each coded by the one code of its
    table, so the scan decodes to its end."""
    def segment(marker, data):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(data) + 2) + data
    quant = segment(0xDB, b"\x00" + b"\x01" * 64)
    frame = segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + bytes([1, 0x11, 0]))
    one_code = bytes([1] + [0] * 15) + b"\x00"  # one code of one bit, for the symbol 0
    tables = segment(0xC4, b"\x00" + one_code + b"\x10" + one_code)
    scan = segment(0xDA, bytes([1, 1, 0x00, 0, 63, 0]))
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    bits = "00" * blocks
    bits += "1" * (-len(bits) % 8)
    data = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return b"\xff\xd8" + quant + frame + tables + scan + data + b"\xff\xd9"


def b64(data):
    return base64.b64encode(data).decode("ascii")


def lines(text):
    """The notebook format's list form of a multi-line text."""
    return text.splitlines(keepends=True)


def code(count, source, outputs, metadata=None):
    return {"cell_type": "code", "execution_count": count, "metadata": metadata or {},
            "source": lines(source), "outputs": outputs}


def markdown(source, metadata=None, attachments=None):
    cell = {"cell_type": "markdown", "metadata": metadata or {}, "source": lines(source)}
    if attachments:
        cell["attachments"] = attachments
    return cell


def raw(source, metadata=None):
    return {"cell_type": "raw", "metadata": metadata or {}, "source": lines(source)}


def stream(name, text):
    return {"output_type": "stream", "name": name, "text": lines(text)}


def result(count, data, metadata=None):
    return {"output_type": "execute_result", "execution_count": count, "data": data, "metadata": metadata or {}}


def display(data, metadata=None):
    return {"output_type": "display_data", "data": data, "metadata": metadata or {}}


SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>'
LONG = "".join(f"line {n}\n" for n in range(1, 206))

CELLS = [
    markdown("# Every output\n\nA notebook with a note[^n] and $x^2$.\n\n[^n]: The note.\n"),
    markdown("![dot](attachment:dot.png)\n", attachments={"dot.png": {"image/png": b64(whole_png(3, 3))}}),
    code(1, "print('a')\nprint('b')\n\n", [
        stream("stdout", "a\n"), stream("stdout", "b\n"), stream("stderr", "careful\n"),
        stream("stdout", "10%\r50%\r100%\n"),
    ]),
    code(2, "6 * 7", [result(2, {"text/plain": "42"})]),
    code(3, "raise ValueError('bad value')", [{
        "output_type": "error", "ename": "ValueError", "evalue": "bad value",
        "traceback": ["\u001b[0;31mValueError\u001b[0m  Traceback", "\u001b[0;31mValueError\u001b[0m: bad value"],
    }]),
    code(4, "plot()", [
        display({"image/png": b64(whole_png(800, 600)), "text/plain": "<Figure>"}, {"image/png": {"width": 400}}),
        display({"image/png": "not base64 at all!", "text/plain": "<Broken figure>"}),
        display({"image/png": b64(whole_png(8, 8)[:-20]), "text/plain": "<Cut figure>"}),
        display({"image/png": b64(whole_png(800, 600)), "text/plain": "<Figure>"}),
    ]),
    code(5, "svg()", [display({"image/svg+xml": lines(SVG), "text/plain": "<SVG>"})]),
    code(6, "photo()", [display({"image/jpeg": b64(jpeg(40, 20))}, {"width": 300, "height": 100})]),
    code(7, "md()", [result(7, {"text/markdown": "**Bold** result", "text/plain": "<Markdown>"})]),
    code(8, "latex()", [
        result(8, {"text/latex": "$$\\frac{a}{b}$$", "text/plain": "<Latex>"}),
        display({"text/latex": "\\begin{aligned}\n a &= b \\\\ % first row\n\n c &= d\n\\end{aligned}"}),
        display({"text/latex": "Some text"}),
    ]),
    code(9, "table()", [result(9, {
        "text/html": "<h4>Scores</h4><table><tr><th>name</th><th>score</th></tr><tr><td>a</td><td>1</td></tr></table>",
        "text/plain": "<Table>",
    })]),
    code(10, "data()", [result(10, {"application/json": {"b": [1, 2], "a": {}, "c": []}})]),
    code(11, "widget()", [display({"application/vnd.jupyter.widget-view+json": {"model_id": "m"},
                                    "text/plain": "<Widget>"})]),
    code(12, "log()", [stream("stdout", LONG)]),
    raw("Raw text\n  kept as written\n\n"),
    raw("## Raw as Markdown\n", {"raw_mimetype": " Text/Markdown "}),
    code(13, "secret()", [stream("stdout", "never shown\n")], {"tags": ["remove-cell"]}),
    code(14, "quiet()", [result(14, {"text/plain": "only the output"})], {"tags": ["remove-input"]}),
    markdown("Hidden prose\n", {"jupyter": {"source_hidden": True}}),
    code(100, "big()", [result(100, {"text/plain": "hundred"})]),
    code(None, "fresh()", [result(None, {"text/plain": "no count"})]),
    code(15, "noise()", [stream("stdout", "a\u0000b \u001b[1mbold\u001b[0m\n")]),
    code(16, "", [display({})]),
]

NOTEBOOK = {
    "nbformat": 4,
    "nbformat_minor": 5,
    "metadata": {"kernelspec": {"name": "python3", "language": "python", "display_name": "Python 3"}},
    "cells": CELLS,
}


def main():
    text = json.dumps(NOTEBOOK, indent=1, ensure_ascii=False) + "\n"
    for path in (OUT, SEED):
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
