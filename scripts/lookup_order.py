#!/usr/bin/env python3
"""The shared libraries a program should name first, so that the loader's
symbol lookups at start end early.

The loader resolves each symbolic relocation of every library by walking the
process's global scope (the program, then its needed libraries breadth
first) until a library defines the symbol. A desktop program that links the
web view loads about two hundred libraries, and most lookups are for symbols
of a few of them that sit deep in that walk (one speech voice the web view
pulls in resolves tens of thousands of references to its own tables through
it). Naming those libraries first in the program's needed list moves them to
the front of the walk.

Reads the libraries given (in link order), everything they need, their
exported symbols and their symbolic relocations with readelf, resolves each
reference as the loader would in link order, and prints, one a line, the
names (sonames) of the libraries that take most lookups, most first, as
long as each shortens the walks in all. A library that defines a symbol
another library defines too is never moved (C++ vague linkage aside, whose
copies are all the same), so that every reference binds to the same
definition as before.

    lookup_order.py [--readelf PATH] [--output FILE] LIBRARY...

LOOKUP_ORDER_DEBUG=1 in the environment prints the libraries kept in place
and the lengths of the walks before and after.

Prints nothing (and exits 0) when a library cannot be read: the program is
then linked in its plain order.
"""

import argparse
import collections
import os
import subprocess
import sys

# Symbols every library defines for the linker's own use: never looked up
# by other libraries, and no reason to keep two libraries apart.
LINKER_SYMBOLS = {"_init", "_fini", "_edata", "_end", "__bss_start", "_DYNAMIC", "_GLOBAL_OFFSET_TABLE_"}


# C++ entities that every library using them carries a copy of, even where
# its compiler made the copy global: an inline function's static locals and
# their guards, a type's information and its name.
VAGUE_PREFIXES = ("_ZZ", "_ZGV", "_ZTI", "_ZTS")


def run(readelf, *args):
    return subprocess.run([readelf, "-W", *args], check=True, capture_output=True, text=True,
                          errors="replace").stdout


class Library:
    def __init__(self, readelf, path):
        self.path = path
        self.soname = os.path.basename(path)
        self.needed = []
        self.runpath = []
        # Without binding at load, calls through the procedure table are
        # resolved on first use, most never.
        self.binds_now = False
        for line in run(readelf, "-d", path).splitlines():
            if "(FLAGS" in line and ("BIND_NOW" in line or " NOW" in line):
                self.binds_now = True
            if "(NEEDED)" in line:
                self.needed.append(line.split("[", 1)[1].rstrip("]"))
            elif "(SONAME)" in line:
                self.soname = line.split("[", 1)[1].rstrip("]")
            elif "(RUNPATH)" in line or "(RPATH)" in line:
                origin = os.path.dirname(path)
                self.runpath += [p.replace("$ORIGIN", origin) for p in line.split("[", 1)[1].rstrip("]").split(":")]
        # Defined names with their version ("" for none), and those of them
        # defined strongly. A weak or unique definition in C++ is vague
        # linkage (an inline function, a template's instance, a type's
        # information): every copy of it is the same, and unique ones are
        # made one per process by the loader, whichever library comes first.
        self.defined = set()
        self.strong = set()
        for line in run(readelf, "--dyn-syms", path).splitlines():
            fields = line.split()
            if len(fields) < 8 or not fields[0].endswith(":") or fields[6] == "UND":
                continue
            if fields[4] not in ("GLOBAL", "WEAK", "UNIQUE") or fields[3] in ("SECTION", "FILE"):
                continue
            name, _, version = fields[7].partition("@")
            if name not in LINKER_SYMBOLS:
                self.defined.add((name, version.lstrip("@")))
                if fields[4] == "GLOBAL" and not name.startswith(VAGUE_PREFIXES):
                    self.strong.add(name)
        self.defined_names = {name for name, _ in self.defined}
        # Names this library looks up: one per symbolic relocation.
        self.references = collections.Counter()
        for line in run(readelf, "-r", path).splitlines():
            fields = line.split()
            if len(fields) < 5 or not fields[2].startswith("R_") or "RELATIVE" in fields[2]:
                continue
            if fields[2].endswith("JUMP_SLOT") and not self.binds_now:
                continue
            name = fields[4].partition("@")[0]
            if name and name not in LINKER_SYMBOLS:
                self.references[name] += 1


def search_path(libraries):
    """Where the loader finds each soname: its cache, as ldconfig prints it
    ("soname (flags) => path"), else the folders of the libraries given and
    the system's library folders."""
    found = {}
    for ldconfig in ("ldconfig", "/sbin/ldconfig", "/usr/sbin/ldconfig"):
        try:
            listing = subprocess.run([ldconfig, "-p"], check=True, capture_output=True, text=True).stdout
        except (OSError, subprocess.CalledProcessError):
            continue
        for line in listing.splitlines():
            if "=>" in line and "x86-64" in line:
                found.setdefault(line.split()[0], line.split("=>", 1)[1].strip())
        break
    folders = [os.path.dirname(os.path.realpath(path)) for path in libraries]
    folders += ["/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/lib", "/usr/lib"]
    return found, list(dict.fromkeys(folders))


def clashing(libraries):
    """The libraries that define a symbol another one defines too, where a
    reference could bind to either: moving one of them could change which
    definition a reference gets. A definition without a version answers a
    reference of any version."""
    definers = collections.defaultdict(list)
    for library in libraries:
        for name, version in library.defined:
            definers[name].append((library, version))
    out = set()
    for name, found in definers.items():
        if len({library.soname for library, _ in found}) < 2:
            continue
        if not any(name in library.strong for library, _ in found):
            continue
        for a, version_a in found:
            for b, version_b in found:
                if a is not b and (version_a == "" or version_b == "" or version_a == version_b):
                    out.update((a.soname, b.soname))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--output")
    parser.add_argument("libraries", nargs="+")
    args = parser.parse_args()

    cache, folders = search_path(args.libraries)
    order = []  # the global scope after the program, breadth first
    libraries = {}
    queue = collections.deque()
    try:
        for path in args.libraries:
            library = Library(args.readelf, os.path.realpath(path))
            if library.soname not in libraries:
                libraries[library.soname] = library
                order.append(library)
                queue.append(library)
        while queue:
            library = queue.popleft()
            for soname in library.needed:
                if soname in libraries:
                    continue
                path = next((os.path.join(d, soname) for d in library.runpath
                             if os.path.exists(os.path.join(d, soname))), cache.get(soname))
                if path is None:
                    path = next((os.path.join(d, soname) for d in folders
                                 if os.path.exists(os.path.join(d, soname))), None)
                if path is None:
                    continue
                needed = Library(args.readelf, os.path.realpath(path))
                libraries[soname] = needed
                order.append(needed)
                queue.append(needed)
    except (OSError, subprocess.CalledProcessError) as error:
        print(f"lookup_order.py: {error}", file=sys.stderr)
        return 0

    # Each reference binds to the first library in the scope that defines it.
    first_definer = {}
    for library in order:
        for name in library.defined_names:
            first_definer.setdefault(name, library)
    lookups = collections.Counter()
    for library in order:
        for name, count in library.references.items():
            definer = first_definer.get(name)
            if definer is not None:
                lookups[definer.soname] += count
    total = sum(lookups.values())

    def walk_length(front):
        # The libraries every lookup passes, summed, with `front` first.
        moved = set(front)
        scope = front + [library.soname for library in order if library.soname not in moved]
        return sum(lookups[soname] * (i + 1) for i, soname in enumerate(scope))

    # Most looked-up first, each kept only if it shortens the walks: every
    # library in front lengthens the walk of every lookup that ends after it.
    # Libraries that share a symbol with another stay where they are, so
    # that every reference binds to the same definition as before.
    fixed = clashing(order)
    front = []
    length = walk_length(front)
    for soname, count in lookups.most_common():
        if soname in fixed:
            if os.environ.get("LOOKUP_ORDER_DEBUG"):
                print(f"{soname} ({count}) shares a symbol", file=sys.stderr)
            continue
        shorter = walk_length(front + [soname])
        if shorter < length:
            front.append(soname)
            length = shorter
    if os.environ.get("LOOKUP_ORDER_DEBUG"):
        print(f"lookups {total}, libraries passed {walk_length([])} -> {length}", file=sys.stderr)

    text = "".join(soname + "\n" for soname in front)
    if args.output:
        with open(args.output, "w") as out:
            out.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
