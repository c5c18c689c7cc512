#!/usr/bin/env python3
"""Packs the CSL locale files for embedding; run by the build.

Takes every locales-<code>.xml of the folder of Debian's
citation-style-language-locales package, sorted by code, and packs them
(packing.py) with one range and one code per locale.

Usage: pack_csl_locales.py <locales dir> <out.bin> <out.cpp>
"""
import os
import sys

import packing


def main():
    locales_dir, out_bin, out_cpp = sys.argv[1:4]
    codes = sorted(name[len("locales-"):-len(".xml")] for name in os.listdir(locales_dir)
                   if name.startswith("locales-") and name.endswith(".xml"))
    if "en-US" not in codes:
        sys.exit(f"no en-US locale in {locales_dir}")
    packer = packing.Packer()
    body = [f"const std::size_t kLocaleCount = {len(codes)};", "const PackedLocale kLocales[] = {"]
    for code in codes:
        with open(os.path.join(locales_dir, f"locales-{code}.xml"), "rb") as f:
            entry = packer.add(f.read())
        body.append(f"    {{{packing.c_string(code)}, {packing.range_init(entry)}}},")
    body += ["};"]
    packing.write(packer, out_bin, out_cpp, "pilvar_csl_locales", "the CSL locale files",
                  ["csl/locales_embedded.hpp"], "selvo::library::csl::embedded", body)


if __name__ == "__main__":
    main()
