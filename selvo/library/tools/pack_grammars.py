#!/usr/bin/env python3
"""Packs the built-in syntax collection for embedding; run by the build.

Reads data/highlight/syntaxes.txt, takes each grammar from the npm package
tm-grammars (minified) or from data/highlight/ and packs them (packing.py) with
the table of entries.

Usage: pack_grammars.py <grammars dir> <out.bin> <out.cpp>
"""
import json
import os
import sys

import packing

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "highlight")

# Files of data/highlight/ embedded beside the syntaxes, served by name.
FILES = ["grayscale.tmTheme", "powershell.sublime-syntax"]


def read_table():
    rows = []
    with open(os.path.join(DATA, "syntaxes.txt"), encoding="utf-8") as table:
        for line in table:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            source, name, scope, extensions = [part.strip() for part in line.split("|")]
            rows.append((source, name, scope, extensions.split()))
    return rows


def main():
    grammars_dir, out_bin, out_cpp = sys.argv[1:4]
    packer = packing.Packer()
    entries = []
    for source, name, scope, extensions in read_table():
        if source == "plain":
            text = json.dumps({"name": name, "scopeName": scope, "patterns": []})
            kind = "TextMate"
        elif source.endswith(".sublime-syntax"):
            with open(os.path.join(DATA, source), encoding="utf-8") as f:
                text = f.read()
            kind = "Sublime"
        else:
            path = os.path.join(grammars_dir, source + ".json")
            if not os.path.exists(path):
                sys.exit(f"grammar {source} is missing at {path}; run scripts/setup.sh")
            with open(path, encoding="utf-8") as f:
                grammar = json.load(f)
            if grammar.get("scopeName") != scope:
                sys.exit(f"grammar {source} has scope {grammar.get('scopeName')}, the table says {scope}")
            text = json.dumps(grammar, separators=(",", ":"), ensure_ascii=False)
            kind = "TextMate"
        entries.append((kind, name, scope, " ".join(extensions), packer.add(text.encode("utf-8"))))

    files = []
    for name in FILES:
        with open(os.path.join(DATA, name), "rb") as f:
            files.append((name, packer.add(f.read())))

    c_string = packing.c_string
    body = ["const PackedSyntax kSyntaxes[] = {"]
    for kind, name, scope, extensions, entry in entries:
        body.append(
            f"    {{SyntaxSource::Format::{kind}, {c_string(name)}, {c_string(scope)}, "
            f"{c_string(extensions)}, {packing.range_init(entry)}}},"
        )
    body += ["};", "const std::size_t kSyntaxCount = std::size(kSyntaxes);", "", "const PackedFile kFiles[] = {"]
    for name, entry in files:
        body.append(f"    {{{c_string(name)}, {packing.range_init(entry)}}},")
    body += ["};", "const std::size_t kFileCount = std::size(kFiles);"]
    packing.write(packer, out_bin, out_cpp, "pilvar_grammars",
                  "selvo/library/data/highlight/syntaxes.txt", ["highlight/embedded.hpp"],
                  "selvo::library::highlight::embedded", body)


if __name__ == "__main__":
    main()
