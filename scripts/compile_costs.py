#!/usr/bin/env python3
"""The CPU time each file of the build costs.

Configures a build with the flags of the CI (clang, sanitizers, fuzzing
coverage, precompiled headers) but compiled file by file and without the
compiler cache, builds it, and lists the files whose compilation took more
CPU time (user and system) than the bound:

  python3 scripts/compile_costs.py [--build DIR] [--jobs N] [--over S] [target ...]

Rebuilding after a change measures only what changed; the list keeps the
newest figure of each file. The same script is the build's compiler launcher
(`--record LOG -- compiler args...`): it runs the compiler and appends the
CPU seconds of that one process tree to LOG.
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def record(log, command):
    child = subprocess.Popen(command)
    _, status, usage = os.wait4(child.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    output = command[command.index("-o") + 1] if "-o" in command else command[-1]
    seconds = usage.ru_utime + usage.ru_stime
    # A failed compilation stops early: its time says nothing of the file.
    if code == 0:
        # One short write with O_APPEND: lines of parallel compilations never mix.
        with open(log, "a") as f:
            f.write(f"{seconds:.2f}\t{output}\n")
    return code


def configure(build, log):
    launcher = f"{sys.executable};{os.path.abspath(__file__)};--record;{log};--"
    subprocess.run(
        ["cmake", "-C", os.path.join(ROOT, "scripts", "ci.cmake"), "-S", ROOT, "-B", build,
         "-G", "Ninja", "-DCMAKE_UNITY_BUILD=OFF",
         f"-DCMAKE_C_COMPILER_LAUNCHER={launcher}",
         f"-DCMAKE_CXX_COMPILER_LAUNCHER={launcher}"],
        check=True)


def report(log, over):
    newest = {}
    with open(log) as f:
        for line in f:
            seconds, output = line.rstrip("\n").split("\t", 1)
            newest[output] = float(seconds)
    total = sum(newest.values())
    slow = sorted(((s, o) for o, s in newest.items() if s > over), reverse=True)
    for seconds, output in slow:
        print(f"{seconds:7.1f} s  {output}")
    print(f"{len(newest)} files, {total:.0f} CPU-s in all; {len(slow)} over {over:g} s")
    return 1 if slow else 0


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--record":
        return record(sys.argv[2], sys.argv[sys.argv.index("--") + 1:])
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "costs"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--over", type=float, default=10.0)
    parser.add_argument("--report-only", action="store_true")
    parser.add_argument("targets", nargs="*")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    log = os.path.join(build, "compile_costs.tsv")
    if not args.report_only:
        configure(build, log)
        # The compilers run with their memory in huge pages, as in scripts/test.sh.
        subprocess.run(["cmake", "--build", build, "-j", str(args.jobs),
                        *(["--target", *args.targets] if args.targets else [])], check=True,
                       env={**os.environ, "GLIBC_TUNABLES": "glibc.malloc.hugetlb=1"})
    return report(log, args.over)


if __name__ == "__main__":
    sys.exit(main())
