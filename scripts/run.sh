#!/usr/bin/env bash
# Sets up the machine, builds the program and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"

if [ -x build/release/apps/desktop/pilvar ]; then
  exec build/release/apps/desktop/pilvar "$@"
fi
echo "Built the libraries. The desktop program is not written yet, so there is nothing to start."
