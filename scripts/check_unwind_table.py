#!/usr/bin/env python3
"""Checks that every unwind entry of a linked program is in its lookup table.

The unwinder finds the entry of a frame through the sorted table of
`.eh_frame_hdr`. Should a linker leave a function's entry out of that table
(one linker kept GCC's empty entry for an empty cold part in place of the
entry of the cold part that starts at the same address), an exception
unwinding through that function finds no entry and the process aborts.
Every entry covering at least one byte must be the table's entry for its
start address.

Usage:
  check_unwind_table.py <program>...

Prints one line per program and exits with 1 if any entry is missing.
Needs readelf.
"""

import re
import struct
import subprocess
import sys


def sections(path):
    found = {}
    out = subprocess.run(["readelf", "-SW", path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        match = re.search(r"\]\s+(\.eh_frame(?:_hdr)?)\s+\S+\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)", line)
        if match:
            found[match.group(1)] = tuple(int(match.group(i), 16) for i in (2, 3, 4))
    return found


def lookup_table(path, found):
    addr, offset, size = found[".eh_frame_hdr"]
    with open(path, "rb") as file:
        file.seek(offset)
        data = file.read(size)
    version, ptr_enc, count_enc, table_enc = data[0:4]
    # The table the linkers write: a 4-byte pointer, a 4-byte count and
    # pairs of 4-byte offsets from the start of the section.
    if version != 1 or ptr_enc != 0x1B or count_enc != 0x03 or table_enc != 0x3B:
        raise SystemExit(f"{path}: a lookup table of an unexpected encoding")
    count = struct.unpack_from("<I", data, 8)[0]
    eh_frame = found[".eh_frame"][0]
    table = {}
    for i in range(count):
        start, entry = struct.unpack_from("<ii", data, 12 + 8 * i)
        table[addr + start] = addr + entry - eh_frame
    return table


def check(path):
    found = sections(path)
    if ".eh_frame_hdr" not in found:
        print(f"{path}: no lookup table")
        return False
    table = lookup_table(path, found)
    frames = subprocess.run(["readelf", "--debug-dump=frames", path], capture_output=True, text=True,
                            check=True).stdout
    missing = []
    total = 0
    pattern = r"^([0-9a-f]+) [0-9a-f]+ [0-9a-f]+ FDE cie=\w+ pc=([0-9a-f]+)\.\.([0-9a-f]+)"
    for match in re.finditer(pattern, frames, re.M):
        entry, start, end = (int(match.group(i), 16) for i in (1, 2, 3))
        if start == end:
            continue
        total += 1
        if table.get(start) != entry:
            missing.append(start)
    print(f"{path}: {total} entries, {len(missing)} missing from the lookup table"
          + "".join(f"\n  code at {start:#x}" for start in missing[:20]))
    return not missing


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    ok = all([check(path) for path in sys.argv[1:]])
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
