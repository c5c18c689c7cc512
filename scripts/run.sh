#!/usr/bin/env bash
# Sets up the machine, builds the program and starts it, handing it the
# arguments (files to open). Only the program and the libraries it links are
# built: no tests, benchmarks or fuzz targets. The compiler cache and unity
# batches keep a first build short and later ones shorter.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh

# Lets clones in other folders share the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBUILD_TESTING=OFF -DPILVAR_BENCH=OFF -DPILVAR_FUZZ=OFF \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=32
# The compilers' memory in transparent huge pages: fewer page faults and TLB
# misses while compiling.
GLIBC_TUNABLES=glibc.malloc.hugetlb=1 cmake --build build/release -j "$(nproc)" --target pilvar

program=build/release/apps/desktop/pilvar
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Built $program, but this machine has no display to show its window."
  echo "Start it under a virtual display server with:"
  echo "  xvfb-run -a dbus-run-session -- $program [files...]"
  exit 0
fi
exec "$program" "$@"
