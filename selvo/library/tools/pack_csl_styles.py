#!/usr/bin/env python3
"""Packs the built-in citation styles for embedding; run by the build.

Takes each style of data/csl/styles.tsv, in archive order, from the folder
of Debian's citation-style-language-styles package or from data/csl/ours/,
and packs them (packing.py) with one range per style.

Usage: pack_csl_styles.py <styles dir> <out.bin> <out.cpp>
"""
import sys

import gen_csl_styles
import packing


def main():
    styles_dir, out_bin, out_cpp = sys.argv[1:4]
    styles, _ = gen_csl_styles.read_table()
    packer = packing.Packer()
    body = ["const PackedRange kStyleRanges[] = {"]
    for style in styles:
        entry = packer.add(gen_csl_styles.read_style(style, styles_dir))
        body.append(f"    {packing.range_init(entry)},  // {style.names[0]}")
    body += ["};"]
    packing.write(packer, out_bin, out_cpp, "pilvar_csl_styles", "selvo/library/data/csl/styles.tsv",
                  ["model/csl_embedded.hpp"], "selvo::library::csl_embedded", body)


if __name__ == "__main__":
    main()
