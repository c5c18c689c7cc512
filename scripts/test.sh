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

# Lets clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

# Unity batches: each target's files are compiled sixteen at a time, so the
# headers and templates they share are parsed, instantiated and optimized once
# per batch instead of once per file (about a third of the build's CPU; a
# batch takes at most about 1.5 GB).
# Everyday builds compile file by file, which also keeps every file including
# what it uses.
CC=clang CXX=clang++ cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
  -DPILVAR_FUZZ=ON -DPILVAR_WERROR=ON -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16
cmake --build build/ci -j "$jobs"
ctest --test-dir build/ci -j "$jobs" --output-on-failure -LE fuzz
ctest --test-dir build/ci -j "$jobs" --output-on-failure -L fuzz
