#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need
# (only those that are missing). Runs apt-get through sudo when not root.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  qt6-base-dev libgl-dev
  qt6-l10n-tools qt6-translations-l10n fonts-noto-cjk python3 python3-numpy
  libsqlite3-dev libusb-1.0-0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 libfreetype-dev libfontconfig-dev netpbm
  xvfb xdotool imagemagick crudini poppler-utils qpdf locales
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm (for las-js below) comes with Debian's nodejs and npm where no npm is
# on the path; a Node.js installed otherwise (with its own npm) is kept.
command -v npm >/dev/null || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The Japanese locale the tests run the program under (LANG=ja_JP.UTF-8):
# the locales package brings its source, not the compiled locale.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 ||
    echo "deps.sh: the ja_JP.UTF-8 locale could not be made; the Japanese locale tests will fail" >&2
fi
# las-js (npm): a LAS reader independent of ours that the LAS export tests
# read the exported files with; kept in build-node/ of the work tree.
top=$(cd "$(dirname "$0")/.." && pwd)
if command -v npm >/dev/null && [ ! -f "$top/build-node/node_modules/las-js/package.json" ]; then
  npm install --prefix "$top/build-node" --no-audit --no-fund --no-save las-js@3.4.2 >/dev/null ||
    echo "deps.sh: las-js could not be installed; the LAS reader test will be skipped" >&2
fi
