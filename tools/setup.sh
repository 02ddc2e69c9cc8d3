#!/usr/bin/env bash
# Installs the build and test dependencies on a fresh Debian machine (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential cmake clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev
  libbenchmark-dev libx11-dev libgeos-dev
  g++-mingw-w64-x86-64 wine64 fonts-wine xvfb xclip x11-utils xxd locales fonts-ipafont-gothic
  imagemagick doxygen time nlohmann-json3-dev chromium libxml2-utils zlib1g-dev
  libz-mingw-w64-dev libdtl-dev libcli11-dev help2man man-db
)
# The page's logic is tested with node's own test runner; any node of 18 or later will do.
command -v node >/dev/null || packages+=(nodejs)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Wine takes its ANSI code page (932) from ja_JP; de_DE has a decimal comma, which the
# number tests use to show that written numbers never follow the locale.
for loc in ja_JP de_DE; do
  if ! locale -a 2>/dev/null | grep -qi "^${loc}\.utf-\?8$"; then
    localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
  fi
done
