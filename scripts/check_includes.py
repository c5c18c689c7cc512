#!/usr/bin/env python3
"""Fails on a source or test file that does not include what it uses.

The CI build compiles in unity batches, where a file also sees every header
that the files before it in its batch included; a file missing an include
compiles there and fails in the everyday file-by-file build. This check
compiles each file of the tree on its own, syntax only, with the flags of
the CI's configuration and no precompiled header:

  python3 scripts/check_includes.py [--build DIR] [--jobs N] [--base REF] [file ...]

A second build folder (build/includes) is configured with unity batches off
for its compile_commands.json and the headers written at configure time;
nothing is built in it. With --base, only the files changed since the merge
base with REF are checked (sources and tests, and each changed header alone,
with the flags of its own library); each file checked also checks the
headers it includes. Files named on the command line are checked alone.
"""
import argparse
import concurrent.futures
import json
import os
import re
import resource
import shlex
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".c")
HEADER_SUFFIXES = (".hpp", ".h", ".hh")
# Fragments (X-macro tables, generated variant lists) are included in the
# middle of a file that declares what they use; they never stand alone.
# How many errors of a failing file are printed.
MAX_LINES = 10


def configure(build):
    # Configured again only when the tree's CMake files changed (CMake's own
    # check on the next configure is quick); a fresh folder takes a full one.
    subprocess.run(
        ["cmake", "-C", os.path.join(ROOT, "scripts", "ci.cmake"), "-S", ROOT, "-B", build,
         "-G", "Ninja", "-DCMAKE_UNITY_BUILD=OFF", "-DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON",
         "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
        check=True, stdout=subprocess.DEVNULL)


def syntax_command(entry):
    """The entry's compile command, checking syntax only and writing nothing."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = []
    skip = 0
    for i, arg in enumerate(args):
        if skip:
            skip -= 1
            continue
        if arg in ("-o", "-MT", "-MF", "-MQ"):
            skip = 1
            continue
        if arg in ("-c", "-MD", "-MMD"):
            continue
        out.append(arg)
    out.insert(1, "-fsyntax-only")
    return out


def git(*args):
    result = subprocess.run(["git", *args], cwd=ROOT, capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def merge_base(base):
    """The commit the change started from: the merge base with `base`, or
    with "auto" the one with origin/main or main. On that branch itself the
    change is its last commit (a merge brings the whole branch)."""
    refs = ["origin/main", "main"] if base == "auto" else [base]
    for ref in refs:
        if git("rev-parse", "--verify", "--quiet", ref + "^{commit}") is None:
            continue
        found = git("merge-base", "HEAD", ref)
        if found is None:
            continue
        if found == git("rev-parse", "HEAD"):
            return git("rev-parse", "--verify", "--quiet", "HEAD^")
        return found
    return None


def changed_files(since):
    # Committed changes since the merge base, and what the working copy adds.
    names = subprocess.run(["git", "diff", "--name-only", "--diff-filter=d", "-z", since, "--"],
                           cwd=ROOT, check=True, capture_output=True, text=True).stdout
    untracked = subprocess.run(["git", "ls-files", "--others", "--exclude-standard", "-z"],
                               cwd=ROOT, check=True, capture_output=True, text=True).stdout
    return {os.path.join(ROOT, n) for n in (names + untracked).split("\0") if n}


INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)


def includes(source, header):
    """Whether the source includes the header by a name its path ends in."""
    try:
        with open(source, encoding="utf-8", errors="replace") as f:
            names = INCLUDE.findall(f.read())
    except OSError:
        return False
    return any(header == name or header.endswith("/" + name) for name in names)


def built_by_no_target(header, entries):
    """Whether the header is included only by sources of its own folder that
    no target of this build compiles (the benchmarks'), so that it has no
    flags to be checked with, as those sources are not checked."""
    if any(includes(path, header) for path in entries):
        return False
    folder = os.path.dirname(header)
    sources = [os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(SOURCE_SUFFIXES)]
    return any(includes(source, header) and source not in entries for source in sources)


def header_command(header, entries):
    """A command that compiles the header alone, with the flags of the
    nearest file that includes it (of the nearest file at all when none
    does), so that its include paths are those its users have."""
    def shared(path):
        return len(os.path.commonpath([path, header]))
    users = [path for path in entries if includes(path, header)]
    if not users:
        # Included only through other headers (a test's support header
        # included by its fixture): the sources that include those.
        folder = os.path.dirname(header)
        wrappers = [os.path.join(folder, name) for name in os.listdir(folder)
                    if name.endswith(HEADER_SUFFIXES) and includes(os.path.join(folder, name), header)]
        users = [path for path in entries if any(includes(path, wrapper) for wrapper in wrappers)]
    nearest = max(users or entries, key=shared)
    command = syntax_command(entries[nearest])
    source = os.path.normpath(os.path.join(entries[nearest]["directory"], entries[nearest]["file"]))
    at = next(i for i, arg in enumerate(command)
              if os.path.normpath(os.path.join(entries[nearest]["directory"], arg)) == source)
    # A header compiled as the main file: its include guard is no fault.
    return command[:at] + ["-Wno-pragma-once-outside-header", "-x", "c++", header] + command[at + 1:], \
        entries[nearest]["directory"]


def check(item):
    path, command, directory = item
    started = time.monotonic()
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return path, result.returncode, result.stdout + result.stderr, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "includes"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--base", help="check only what changed since the merge base with this ref "
                        "(auto: origin/main or main)")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    # Each finding shows as it is made, also in a log.
    sys.stdout.reconfigure(line_buffering=True)
    build = os.path.abspath(args.build)
    started = time.monotonic()
    configure(build)
    with open(os.path.join(build, "compile_commands.json")) as f:
        database = json.load(f)

    entries = {}
    for entry in database:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        # Files the build writes are generated whole and checked by their generators.
        if not path.startswith(ROOT + os.sep) or path.startswith(os.path.join(ROOT, "build") + os.sep):
            continue
        if os.path.commonpath([path, build]) == build:
            continue
        # A file compiled into several targets is checked once, with the first one's flags.
        entries.setdefault(path, entry)

    headers = []
    if args.files:
        wanted = {os.path.abspath(f) for f in args.files if not f.endswith(HEADER_SUFFIXES)}
        headers = sorted(os.path.abspath(f) for f in args.files if f.endswith(HEADER_SUFFIXES))
    elif args.base and (since := merge_base(args.base)) is None:
        print(f"check_includes: no merge base with {args.base}; checking every file")
        wanted = set(entries)
    elif args.base:
        print(f"check_includes: the files changed since {since[:12]}")
        changed = changed_files(since)
        headers = sorted(p for p in changed if p.endswith(HEADER_SUFFIXES) and
                         not p.startswith(os.path.join(ROOT, "build") + os.sep))
        wanted = {p for p in changed if p.endswith(SOURCE_SUFFIXES)}
    else:
        wanted = set(entries)
    unknown = sorted(p for p in wanted if p not in entries and p.endswith(SOURCE_SUFFIXES))
    for path in unknown:
        print(f"check_includes: {os.path.relpath(path, ROOT)} is compiled by no target; not checked")
    for header in [h for h in headers if built_by_no_target(h, entries)]:
        print(f"check_includes: {os.path.relpath(header, ROOT)} is included only by files compiled by no target; "
              "not checked")
        headers.remove(header)
    work = [(p, syntax_command(entries[p]), entries[p]["directory"]) for p in sorted(wanted) if p in entries]
    work += [(h, *header_command(h, entries)) for h in headers]

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for path, code, output, _ in pool.map(check, work):
            if code != 0:
                failed.append(path)
                # The errors alone: the notes on each candidate overload hide them.
                lines = [l for l in output.splitlines() if "error:" in l] or output.splitlines()
                print(f"check_includes: {os.path.relpath(path, ROOT)} does not compile on its own:")
                print("\n".join(lines[:MAX_LINES]))
                if len(lines) > MAX_LINES:
                    print(f"... ({len(lines) - MAX_LINES} more errors)")
    seconds = time.monotonic() - started
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = used.ru_utime + used.ru_stime
    if failed:
        print(f"check_includes: {len(failed)} of {len(work)} files do not include what they use "
              f"(the unity batches of the CI build hid it):", file=sys.stderr)
        for path in failed:
            print(f"  {os.path.relpath(path, ROOT)}", file=sys.stderr)
        return 1
    print(f"check_includes: each of {len(work)} files compiles on its own ({seconds:.0f} s, {cpu:.0f} CPU-s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
