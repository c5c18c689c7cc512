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
  libharfbuzz-dev libfreetype-dev libfontconfig-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libfyaml-dev liburiparser-dev liblcms2-dev
  libonig-dev libplist-dev
  # fonts embedded at build time (cmake/PilvarFonts.cmake)
  fonts-jetbrains-mono fonts-noto-core fonts-noto-color-emoji fonts-stix
  # reference libraries of the benchmarks
  libxml2-dev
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

# The npm font packages, pinned by scripts/fonts/package-lock.json, go into a
# cache folder beside the build; the build reads the font files from there.
# npm comes with the machine's Node.js 20.
fonts_cache="$(cd "$(dirname "$0")/.." && pwd)/.cache/fonts"
if ! cmp -s "$(dirname "$0")/fonts/package-lock.json" "$fonts_cache/package-lock.json" ||
   [ ! -d "$fonts_cache/node_modules" ]; then
  rm -rf "$fonts_cache"
  mkdir -p "$fonts_cache"
  cp "$(dirname "$0")/fonts/package.json" "$(dirname "$0")/fonts/package-lock.json" "$fonts_cache/"
  (cd "$fonts_cache" && npm ci --ignore-scripts --no-audit --no-fund)
fi

# The TextMate grammars of the built-in syntax collection, pinned by
# scripts/grammars/package-lock.json, go into their own cache folder; the
# build packs the ones it embeds from there (selvo/highlight).
grammars_cache="$(cd "$(dirname "$0")/.." && pwd)/.cache/grammars"
if ! cmp -s "$(dirname "$0")/grammars/package-lock.json" "$grammars_cache/package-lock.json" ||
   [ ! -d "$grammars_cache/node_modules" ]; then
  rm -rf "$grammars_cache"
  mkdir -p "$grammars_cache"
  cp "$(dirname "$0")/grammars/package.json" "$(dirname "$0")/grammars/package-lock.json" "$grammars_cache/"
  (cd "$grammars_cache" && npm ci --ignore-scripts --no-audit --no-fund)
fi
