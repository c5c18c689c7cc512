#!/usr/bin/env python3
"""Checks that no file of a layered library includes a file of a higher layer.

A layered library keeps its layer table in `layers.txt` at its root (see
selvo/library/layers.txt for the format). Every header and source under its
`include/` and `src/` must belong to a layer, and an `#include` may only name
a file of the same layer or a lower one. A violation is reported as
`file:line: <layer> file includes <path> of the higher layer <layer>`.

The same table tells the build which sources each layer's target compiles:
`--cmake <library folder> <output file>` writes them as CMake lists
`layer_<name>` (paths relative to the library folder) and `layer_names`.

Between libraries, scripts/layers.txt lists the library folders lowest first;
a file under a folder's `include/` or `src/` may include public headers of its
own folder and of earlier folders only. Run without arguments, the script
checks that too.

Usage:
  check_layers.py [<library folder>...]     check (default: every folder with a layers.txt,
                                            and the order of scripts/layers.txt)
  check_layers.py --cmake <folder> <out>    write the per-layer source lists
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXTENSIONS = (".hpp", ".cpp", ".inc", ".h")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
LAYER_RE = re.compile(r"^\[([a-z_]+)\]$")


class TableError(Exception):
    pass


def read_table(path):
    """The layers, lowest first, and the (pattern, layer) rules of the table."""
    layers, rules, current = [], [], None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            m = LAYER_RE.match(words[0])
            if m:
                if len(words) != 1:
                    raise TableError(f"{path}:{number}: a layer line holds only its [name]")
                current = m.group(1)
                if current in layers:
                    raise TableError(f"{path}:{number}: layer [{current}] opened twice")
                layers.append(current)
                continue
            if current is None:
                raise TableError(f"{path}:{number}: a pattern before the first [layer]")
            for pattern in words:
                if pattern.count("*") > 1 or ("*" in pattern and "/" in pattern[pattern.index("*"):]):
                    raise TableError(f"{path}:{number}: pattern {pattern}: one '*', in the last part only")
                rules.append((pattern, current, f"{path}:{number}"))
    if not layers:
        raise TableError(f"{path}: no layers")
    return layers, rules


def matches(pattern, name):
    if "*" not in pattern:
        return pattern == name
    head, tail = pattern.split("*")
    rest = name[len(head):]
    return name.startswith(head) and rest.endswith(tail) and "/" not in rest and len(rest) >= len(tail)


def specificity(pattern):
    # The text before the wildcard: `layout/length.*` is more specific than
    # `layout/*`, and a whole name more than either.
    return (len(pattern.split("*")[0]), "*" not in pattern)


class Library:
    def __init__(self, folder):
        self.folder = folder
        self.layers, self.rules = read_table(os.path.join(folder, "layers.txt"))
        self.include_root = os.path.join(folder, "include")
        self.files = {}  # name relative to include/<prefix>/ or src/ -> path
        self.prefix = None
        for dirpath, _, names in os.walk(self.include_root):
            for n in names:
                if n.endswith(EXTENSIONS):
                    rel = os.path.relpath(os.path.join(dirpath, n), self.include_root)
                    parts = rel.split(os.sep)
                    prefix = "/".join(parts[:2])
                    if self.prefix is None:
                        self.prefix = prefix
                    elif prefix != self.prefix:
                        raise TableError(f"{rel}: headers must all sit under include/{self.prefix}/")
                    self.files["/".join(parts[2:])] = os.path.join(dirpath, n)
        src = os.path.join(folder, "src")
        for dirpath, _, names in os.walk(src):
            for n in names:
                if n.endswith(EXTENSIONS):
                    rel = os.path.relpath(os.path.join(dirpath, n), src).replace(os.sep, "/")
                    if rel in self.files:
                        raise TableError(f"src/{rel}: has the name of a public header")
                    self.files[rel] = os.path.join(dirpath, n)
        self.layer_of = {}
        errors = []
        for name in sorted(self.files):
            best = None
            for pattern, layer, where in self.rules:
                if not matches(pattern, name):
                    continue
                if best is None or specificity(pattern) > specificity(best[0]):
                    best = (pattern, layer, where)
                elif specificity(pattern) == specificity(best[0]) and layer != best[1]:
                    errors.append(f"{self.path(name)}: both {best[2]} ({best[1]}) and {where} ({layer}) claim it")
            if best is None:
                errors.append(f"{self.path(name)}: in no layer; add it to "
                              f"{os.path.relpath(folder, ROOT)}/layers.txt")
            else:
                self.layer_of[name] = best[1]
        if errors:
            raise TableError("\n".join(errors))

    def path(self, name):
        return os.path.relpath(self.files[name], ROOT)

    def resolve(self, name, included):
        """The library file an include names, or None for one outside it."""
        if self.prefix and included.startswith(self.prefix + "/"):
            target = included[len(self.prefix) + 1:]
            return target if target in self.files else None
        # Quoted includes of private files: beside the includer, then from src/.
        if not self.files[name].startswith(self.include_root + os.sep):
            beside = os.path.normpath(os.path.join(os.path.dirname(name), included)).replace(os.sep, "/")
            if beside in self.files and not self.files[beside].startswith(self.include_root + os.sep):
                return beside
            if included in self.files and not self.files[included].startswith(self.include_root + os.sep):
                return included
        return None

    def violations(self):
        rank = {layer: i for i, layer in enumerate(self.layers)}
        found = []
        for name in sorted(self.files):
            layer = self.layer_of[name]
            with open(self.files[name], encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE_RE.match(line)
                    if not m:
                        continue
                    target = self.resolve(name, m.group(1))
                    if target is None:
                        continue
                    other = self.layer_of[target]
                    if rank[other] > rank[layer]:
                        found.append(f"{self.path(name)}:{number}: {layer} file includes "
                                     f"{m.group(1)} of the higher layer {other}")
        return found

    def sources(self, layer):
        return sorted(os.path.relpath(path, self.folder).replace(os.sep, "/")
                      for name, path in self.files.items()
                      if self.layer_of[name] == layer and name.endswith(".cpp")
                      and not path.startswith(self.include_root + os.sep))


def layered_folders():
    found = []
    for dirpath, dirnames, names in os.walk(ROOT):
        dirnames[:] = [d for d in dirnames if not d.startswith((".", "build"))]
        if "layers.txt" in names and os.path.isdir(os.path.join(dirpath, "src")):
            found.append(dirpath)
    return sorted(found)


def folder_violations(table):
    """Includes of a later folder's public headers, by the folder order of `table`."""
    folders = []
    with open(table, encoding="utf-8") as f:
        for line in f:
            name = line.split("#", 1)[0].strip()
            if name and os.path.isdir(os.path.join(ROOT, name)):
                folders.append(name)
    rank, prefix_owner = {}, {}
    for index, folder in enumerate(folders):
        rank[folder] = index
        include = os.path.join(ROOT, folder, "include")
        for top in sorted(os.listdir(include)) if os.path.isdir(include) else []:
            for sub in sorted(os.listdir(os.path.join(include, top))):
                if os.path.isdir(os.path.join(include, top, sub)):
                    prefix_owner[f"{top}/{sub}/"] = folder
    found = []
    for folder in folders:
        for part in ("include", "src"):
            base = os.path.join(ROOT, folder, part)
            for dirpath, _, names in os.walk(base):
                for n in sorted(names):
                    if not n.endswith(EXTENSIONS):
                        continue
                    path = os.path.join(dirpath, n)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        for number, line in enumerate(f, 1):
                            m = INCLUDE_RE.match(line)
                            if not m:
                                continue
                            included = m.group(1)
                            for prefix, owner in prefix_owner.items():
                                if included.startswith(prefix) and rank[owner] > rank[folder]:
                                    found.append(f"{os.path.relpath(path, ROOT)}:{number}: {folder} includes "
                                                 f"{included} of the later folder {owner}")
    return found


def write_cmake(folder, out):
    library = Library(folder)
    lines = ["# Written by scripts/check_layers.py from layers.txt.",
             f"set(layer_names {';'.join(library.layers)})"]
    for layer in library.layers:
        lines.append(f"set(layer_{layer}\n  " + "\n  ".join(library.sources(layer)) + ")")
    text = "\n".join(lines) + "\n"
    old = None
    if os.path.exists(out):
        with open(out, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        with open(out, "w", encoding="utf-8") as f:
            f.write(text)


def main(argv):
    try:
        if argv[:1] == ["--cmake"]:
            if len(argv) != 3:
                print(__doc__, file=sys.stderr)
                return 2
            write_cmake(os.path.abspath(argv[1]), argv[2])
            return 0
        folders = [os.path.abspath(a) for a in argv] or layered_folders()
        failed = False
        table = os.path.join(ROOT, "scripts", "layers.txt")
        if not argv and os.path.exists(table):
            found = folder_violations(table)
            for v in found:
                print(v, file=sys.stderr)
            if found:
                failed = True
                print(f"scripts/layers.txt: {len(found)} include(s) of a later library folder; "
                      f"move the code down or the folder up", file=sys.stderr)
        for folder in folders:
            library = Library(folder)
            found = library.violations()
            for v in found:
                print(v, file=sys.stderr)
            if found:
                failed = True
                print(f"{os.path.relpath(folder, ROOT)}: {len(found)} include(s) going up the layers "
                      f"({' < '.join(library.layers)}); move the declaration down, forward-declare it, "
                      f"or move the including code up (layers.txt)", file=sys.stderr)
        return 1 if failed else 0
    except TableError as e:
        print(e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
