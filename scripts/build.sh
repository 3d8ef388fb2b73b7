#!/usr/bin/env bash
# Builds one flavour into build/NAME:
#   build.sh i686     the product: 32-bit Zembrik.exe (and the test driver)
#   build.sh x86_64   the same sources for 64-bit Windows (for Wine's 64-bit loader)
#   build.sh host     native unit tests with sanitizers
#   build.sh fuzz     libFuzzer targets (clang), run by scripts/fuzz.sh
# ZEMBRIK_BUILD_DIR names another directory to build in.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
flavour="${1:?usage: build.sh i686|x86_64|host|fuzz}"
shift || true
dir="${ZEMBRIK_BUILD_DIR:-$root/build/$flavour}"
case "$flavour" in
  i686|x86_64)
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$flavour-mingw.cmake" "$@" >/dev/null ;;
  host)
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null ;;
  fuzz)
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DZEMBRIK_FUZZ=ON "$@" >/dev/null ;;
  *) echo "unknown flavour $flavour" >&2; exit 2 ;;
esac
cmake --build "$dir"
