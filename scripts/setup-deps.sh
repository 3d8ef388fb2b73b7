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
  nsis osslsigncode openssl python3-yaml
  debootstrap
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  bash "$(dirname "${BASH_SOURCE[0]}")/setup-i386.sh"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
bash "$(dirname "${BASH_SOURCE[0]}")/setup-i386.sh"
