#!/usr/bin/env python3
"""Writes the seed archives of the ZIP book fuzz target.

Run from anywhere: python3 pilvar-emit/tools/gen_zip_seeds.py
The seeds are small on purpose: a fuzzer mutates them into hostile shapes.
"""

import io
import pathlib
import zipfile

OUT = pathlib.Path(__file__).resolve().parent.parent / "tests" / "fuzz" / "zip_book"


def archive(entries, compression=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = method if method is not None else compression
            z.writestr(info, data)
    return buffer.getvalue()


STORED = zipfile.ZIP_STORED
DEFLATED = zipfile.ZIP_DEFLATED


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    book = archive([
        ("mimetype", b"application/epub+zip", STORED),
        ("META-INF/", b"", STORED),
        ("META-INF/container.xml", b"<container><rootfiles><rootfile full-path='OEBPS/content.opf'/></rootfiles></container>", DEFLATED),
        ("OEBPS/content.opf", b"<package/>", DEFLATED),
        ("OEBPS/text/ch1.xhtml", b"<html><body><p>One</p></body></html>" * 20, DEFLATED),
    ])
    seeds = {
        "book": book,
        "empty": archive([]),
        "case_and_slashes": archive([
            ("Text/Ch1.xhtml", b"first", STORED),
            ("text/CH1.xhtml", b"second", DEFLATED),
            ("dir\\file.txt", b"back", STORED),
            ("dir/file.txt", b"forward", STORED),
            ("./a/../b.txt", b"b", STORED),
        ]),
        "escape": archive([("ok.txt", b"ok", STORED), ("../evil.txt", b"evil", STORED)]),
        "zeros": archive([("zeros.bin", bytes(300_000), DEFLATED)]),
        "truncated": book[: len(book) // 2],
    }
    for name, data in seeds.items():
        (OUT / name).write_bytes(data)


if __name__ == "__main__":
    main()
