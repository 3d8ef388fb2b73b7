#!/usr/bin/env bash
# Builds everything and runs all tests: the native unit tests, the product's
# hardening and reproducibility checks, a minute of fuzzing per target
# (ZEMBRIK_FUZZ_SECONDS), then the end-to-end tests of the real program under Wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup-deps.sh"
source "$root/scripts/wine-env.sh"

echo "== native unit tests"
bash "$root/scripts/build.sh" host
(cd "$root/build/host" && ctest --output-on-failure --timeout 120)

echo "== the product: 32-bit Zembrik.exe"
bash "$root/scripts/build.sh" i686 -DZEMBRIK_E2E=OFF
file "$root/build/i686/Zembrik.exe"
(cd "$root/build/i686" && ctest --output-on-failure --timeout 120)
bash "$root/tests/hardening/reproducible.sh"

echo "== fuzzing the description reader, the window's construction and the PNG reader"
bash "$root/scripts/fuzz.sh" "${ZEMBRIK_FUZZ_SECONDS:-60}"

echo "== end-to-end tests under Wine ($ZEMBRIK_ARCH build)"
bash "$root/scripts/build.sh" "$ZEMBRIK_ARCH" -DZEMBRIK_E2E=ON
(cd "$root/build/$ZEMBRIK_ARCH" && ctest --output-on-failure --timeout 900)
