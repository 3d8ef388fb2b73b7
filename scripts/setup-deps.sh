#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Zembrik needs.
# Idempotent: does nothing when everything is already there.
set -euo pipefail

PKGS=(
  cmake ninja-build g++ googletest libgtest-dev zlib1g-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-win32 mingw-w64-tools libz-mingw-w64-dev
  clang libclang-rt-14-dev lld llvm clang-tidy
  wine wine32:i386 wine64 fonts-wine xvfb xauth x11-xkb-utils x11-utils libx11-dev libxdamage-dev
  fonts-wqy-microhei fonts-dejavu-core fonts-liberation
  icoutils pngcheck python3-pefile imagemagick zopfli
  nsis osslsigncode openssl python3-yaml msitools wixl python3-license-expression
  debootstrap locales
  xdotool chromium
)

# The locales that the prefixes' Windows are set to: Wine takes its locale
# from LANG and LC_ALL, but only when the C library has it (otherwise it
# quietly falls back to English): the end-to-end prefixes' and those of the
# installer's language tables (tests/release/lang).
LOCALES=($(printf '%s\n' zh-TW $(sed -n 's/.*"locale": *"\([^"]\+\)".*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../tests/release/lang/"*.json) | sort -u | sed 's/-/_/; s/$/.UTF-8/'))
make_locales() {
  local l wanted=()
  for l in "${LOCALES[@]}"; do
    locale -a 2>/dev/null | grep -qix "$(echo "$l" | sed 's/\.UTF-8$/.utf8/')" || wanted+=("$l")
  done
  [ ${#wanted[@]} -eq 0 ] && return 0
  echo "Generating the locales ${wanted[*]}"
  for l in "${wanted[@]}"; do
    $SUDO sed -i "s/^# *\($l UTF-8\)\$/\1/" /etc/locale.gen
    grep -qx "$l UTF-8" /etc/locale.gen || echo "$l UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  done
  $SUDO locale-gen >/dev/null
}

# The home page's tests drive Debian's Chromium from Node.js with the npm
# packages pinned in tests/site/package-lock.json, installed by npm ci (never
# a browser of their own). Node.js and npm come with the machine; where they
# do not, from Debian.
site_modules() {
  local dir
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/site" && pwd)"
  if cmp -s "$dir/package-lock.json" "$dir/node_modules/.zembrik-installed" 2>/dev/null; then return 0; fi
  echo "Installing the home page tests' npm packages (npm ci in tests/site)"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$dir/package-lock.json" "$dir/node_modules/.zembrik-installed"
}
command -v npm >/dev/null || PKGS+=(nodejs npm)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -eq 0 ]; then
  make_locales
  site_modules
  bash "$(dirname "${BASH_SOURCE[0]}")/setup-i386.sh"
  exit 0
fi

echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
make_locales
site_modules
bash "$(dirname "${BASH_SOURCE[0]}")/setup-i386.sh"
