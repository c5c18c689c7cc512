#!/usr/bin/env bash
# Sets up the machine, builds everything once with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer (warnings as errors), and runs every test:
# the generator check, the unit tests, then each fuzz target for a few seconds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

bash scripts/setup.sh

# Every generated file must match its generator's output.
bash scripts/check_generated.sh

# No file of a layered library includes one of a higher layer (layers.txt).
python3 scripts/check_layers.py

# Every file a change touched includes what it uses: compiled on its own, as
# the everyday build compiles it, where the unity batches below would hide a
# missing include. The whole tree took too long for the CI's bound on two
# cores; `python3 scripts/check_includes.py` with no --base checks all of it.
python3 scripts/check_includes.py --jobs "$jobs" --base "${PILVAR_INCLUDES_BASE:-auto}"

# Lets clones in other folders share the compiler cache (a folder above
# them all may be given).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1

cmake -C scripts/ci.cmake -S . -B build/ci -G Ninja
# The compilers' memory in transparent huge pages: fewer page faults and TLB
# misses, about a twentieth of the build's CPU. Only the build: the sanitized
# tests allocate through the sanitizers' own allocator.
GLIBC_TUNABLES=glibc.malloc.hugetlb=1 cmake --build build/ci -j "$jobs"
# The stress renders (label `stress`) are run by hand, not here.
ctest --test-dir build/ci -j "$jobs" --output-on-failure -LE "fuzz|stress"
ctest --test-dir build/ci -j "$jobs" --output-on-failure -L fuzz
