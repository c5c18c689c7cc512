#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the unit tests
# (warnings as errors), then each fuzz target for a few seconds under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

bash scripts/setup.sh

cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=Release -DPILVAR_WERROR=ON
cmake --build build/ci -j "$jobs"
ctest --test-dir build/ci -j "$jobs" --output-on-failure

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPILVAR_FUZZ=ON -DPILVAR_WERROR=ON
cmake --build build/fuzz -j "$jobs" --target fuzzers
ctest --test-dir build/fuzz -j "$jobs" --output-on-failure --no-tests=ignore
