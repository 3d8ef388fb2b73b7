#!/usr/bin/env bash
# Builds everything and runs all tests: the native unit tests, the product's
# hardening and reproducibility checks, a minute of fuzzing per target
# (ZEMBRIK_FUZZ_SECONDS), then the end-to-end tests of the real program under
# Wine: the 32-bit product wherever this machine can run 32-bit programs,
# natively or through the emulator that scripts/setup-i386.sh registers; last,
# the release (tests/release/test_release.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup-deps.sh"
source "$root/scripts/wine-env.sh"

echo "== native unit tests"
bash "$root/scripts/build.sh" host
(cd "$root/build/host" && ctest --output-on-failure --timeout 120)

echo "== the product: 32-bit Zembrik.exe (and its test build, Zembrik_probe.exe)"
bash "$root/scripts/build.sh" i686 -DZEMBRIK_E2E=OFF -DZEMBRIK_PROBE=ON
file "$root/build/i686/Zembrik.exe"
(cd "$root/build/i686" && ctest --output-on-failure --timeout 120)
bash "$root/tests/hardening/reproducible.sh"

echo "== fuzzing the description reader, the window's construction and the PNG reader"
bash "$root/scripts/fuzz.sh" "${ZEMBRIK_FUZZ_SECONDS:-60}"

echo "== end-to-end tests under Wine of the $ZEMBRIK_ARCH program, driven from an x86_64 driver"
zembrik_route_note
bash "$root/scripts/build.sh" x86_64 -DZEMBRIK_E2E=ON
# -V: the run says which way it ran the 32-bit program and how many tests passed.
summary="$root/build/x86_64/e2e-failures.txt"
rm -f "$summary"
if ! (cd "$root/build/x86_64" && ZEMBRIK_E2E_SUMMARY="$summary" ctest -V --timeout 1800); then
  if [ -s "$summary" ]; then echo "== what failed end to end"; cat "$summary"; fi
  exit 1
fi

echo "== the release: scripts/release.sh, reproducibility, signing, and the installer under Wine"
bash "$root/tests/release/test_release.sh"
