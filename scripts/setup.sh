#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build and tests
  cmake ninja-build ccache pkg-config g++ clang libclang-rt-14-dev python3
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libfmt-dev libicu-dev libuchardet-dev nlohmann-json3-dev libre2-dev libtbb-dev
  libzip-dev
  zlib1g-dev libvips-dev libpugixml-dev libgif-dev libgumbo-dev
  # reference libraries of the benchmarks
  libcmark-gfm-dev libxml2-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
