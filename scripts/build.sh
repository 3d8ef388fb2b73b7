#!/usr/bin/env bash
# Builds one flavour into build/NAME:
#   build.sh i686     the product: 32-bit Zembrik.exe (and the test driver)
#   build.sh x86_64   the same sources for 64-bit Windows (for Wine's 64-bit loader)
#   build.sh host     native unit tests with sanitizers
#   build.sh fuzz     libFuzzer targets (clang), run by scripts/fuzz.sh
#   build.sh clang-i686  the product, its test build and the driver's helper
#                     built by clang and lld, warnings as errors
# ZEMBRIK_BUILD_DIR names another directory to build in.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
flavour="${1:?usage: build.sh i686|x86_64|host|fuzz|clang-i686}"
shift || true
dir="${ZEMBRIK_BUILD_DIR:-$root/build/$flavour}"
# The flavours are the presets of CMakePresets.json, which IDEs find too.
case "$flavour" in
  i686|x86_64|host|fuzz|clang-i686) (cd "$root" && cmake --preset "$flavour" -B "$dir" "$@" >/dev/null) ;;
  *) echo "unknown flavour $flavour" >&2; exit 2 ;;
esac
cmake --build "$dir"
