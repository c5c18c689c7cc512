#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build and tests (clang and lld also compile the WebAssembly test plugins of selvo/wasm)
  cmake ninja-build ccache pkg-config g++ clang lld libclang-rt-14-dev python3
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libfmt-dev libicu-dev libuchardet-dev nlohmann-json3-dev libre2-dev libtbb-dev
  libzip-dev
  zlib1g-dev libdeflate-dev libvips-dev libjpeg-dev libpugixml-dev libgif-dev libgumbo-dev
  libharfbuzz-dev libfreetype-dev libfontconfig-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libfyaml-dev liburiparser-dev liblcms2-dev
  libonig-dev libplist-dev libtomlplusplus-dev libqpdf-dev libexif-dev
  # the engine's log records, and the user's configuration folder
  libspdlog-dev libglib2.0-dev
  # page previews of the render bridge
  libpoppler-glib-dev
  # fonts embedded at build time (cmake/PilvarFonts.cmake)
  fonts-jetbrains-mono fonts-noto-core fonts-noto-color-emoji fonts-stix fonts-nanum
  # hyphenation, with the patterns embedded at build time (cmake/PilvarHyphen.cmake)
  libhyphen-dev hyphen-cs hyphen-da hyphen-de hyphen-en-us hyphen-es hyphen-fr hyphen-hu
  hyphen-it hyphen-nl hyphen-no hyphen-pl hyphen-pt-pt hyphen-ru hyphen-sv hyphen-uk
  # the built-in citation styles (selvo/library/data/csl/styles.tsv)
  citation-style-language-styles
  # the CSL locales of the citation processor, embedded at build time
  citation-style-language-locales
  # reference libraries of the benchmarks
  libxml2-dev
  # checks of the PDF files the export tests write, and a CJK font for them
  qpdf poppler-utils fonts-droid-fallback
  # the SVG tests: cairo and librsvg draw, an icon theme is the corpus
  libcairo2-dev librsvg2-dev adwaita-icon-theme
  # the window with its web view and the system clipboard; the display
  # server and WebDriver of the desktop tests, the browser of the page tests
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb xauth chromium
  # the session bus each desktop test starts for the program it runs
  dbus-daemon
  # the accessibility bus through which the desktop tests read the native
  # menus and window titles
  libatspi2.0-dev at-spi2-core
  # the reference PDF/A and PDF/UA validator beside the repository, which the
  # tests labelled validator run: Java and the libraries it links
  default-jre-headless librhino-java libjaxb-api-java libjaxb-java libjackson2-databind-java libbcprov-java
  libactivation-java libsaxonhe-java libpdfbox2-java libcommons-logging-java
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

# npm packages whose files the build embeds or runs, each pinned by a
# package-lock.json (in scripts/<name>/ unless a folder is given), go into the
# cache folder .cache/<name> beside the build; the build reads the files from
# there. npm comes with the machine's Node.js 20. A cache whose lock file is
# current is kept.
install_npm_cache() {
  local name="$1"
  local pinned="${2:-$(dirname "$0")/$name}"
  local cache
  cache="$(cd "$(dirname "$0")/.." && pwd)/.cache/$name"
  if ! cmp -s "$pinned/package-lock.json" "$cache/package-lock.json" ||
     [ ! -d "$cache/node_modules" ]; then
    rm -rf "$cache"
    mkdir -p "$cache"
    cp "$pinned/package.json" "$pinned/package-lock.json" "$cache/"
    (cd "$cache" && npm ci --ignore-scripts --no-audit --no-fund)
  fi
}

# The font files (cmake/PilvarFonts.cmake).
install_npm_cache fonts
# The TextMate grammars of the built-in syntax collection (selvo/library/data/highlight).
install_npm_cache grammars
# The page (apps/desktop/web): React, Vite, its tests' Vitest and playwright-core,
# and the TypeScript compiler that also checks the generated bindings. Its
# sources find the packages through web/node_modules.
install_npm_cache page "$(dirname "$0")/../apps/desktop/web"
ln -sfn ../../../.cache/page/node_modules "$(dirname "$0")/../apps/desktop/web/node_modules"
