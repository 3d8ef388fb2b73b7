#!/usr/bin/env bash
# Builds everything and runs all tests: the native unit tests, the product's
# hardening and reproducibility checks, clang's build of it (warnings as
# errors) and clang-tidy over the sources, a minute of fuzzing per target
# (ZEMBRIK_FUZZ_SECONDS), then the end-to-end tests of the real program under
# Wine: the 32-bit product wherever this machine can run 32-bit programs,
# natively or through the emulator that scripts/setup-i386.sh registers, under
# two generations of Wine (8 here, 10 in a Debian 13 root), and clang's build
# in the design prefix under Wine 8; last, the release
# (tests/release/test_release.sh).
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

echo "== the same built by clang and lld (build/clang-i686), warnings as errors, and its hardening"
bash "$root/scripts/build.sh" clang-i686
(cd "$root/build/clang-i686" && ctest --output-on-failure --timeout 120)

echo "== clang-tidy over src/ and tests/"
bash "$root/scripts/tidy.sh"

echo "== fuzzing the description reader, the window's construction and the PNG reader"
bash "$root/scripts/fuzz.sh" "${ZEMBRIK_FUZZ_SECONDS:-60}"

echo "== end-to-end tests under Wine of the $ZEMBRIK_ARCH program, driven from an x86_64 driver"
zembrik_route_note
bash "$root/scripts/build.sh" x86_64 -DZEMBRIK_E2E=ON
# Two generations of Wine: Debian 12's Wine 8 on this machine, then Debian 13's
# Wine 10 in a root of its own (scripts/setup-root.sh, made once in the cache).
# -V: each run says which Wine it used, which way it ran the 32-bit program
# and how many tests passed.
failed=()
for generation in 8 10; do
  echo "== end-to-end tests, generation Wine $generation"
  summary="$root/build/x86_64/e2e-failures-wine$generation.txt"
  rm -f "$summary"
  # The root first, so that ctest's time-out counts the tests alone.
  [ "$generation" = "$(zembrik_wine_major)" ] || ZEMBRIK_WINE=$generation zembrik_make_root
  if ! (cd "$root/build/x86_64" && ZEMBRIK_WINE=$generation ZEMBRIK_E2E_SUMMARY="$summary" ctest -V --timeout 1800); then
    failed+=("$generation")
  fi
done
# clang's build of the product, in the design prefix under Wine 8 only.
if [ "$ZEMBRIK_ARCH" = i686 ]; then
  echo "== end-to-end tests of clang's build (build/clang-i686), design prefix, Wine 8"
  if ! ZEMBRIK_WINE=8 ZEMBRIK_E2E_PREFIXES=design ZEMBRIK_E2E_PROGRAMS="$root/build/clang-i686" \
       ZEMBRIK_E2E_SUMMARY="$root/build/x86_64/e2e-failures-wine8-clang.txt" \
       bash "$root/scripts/e2e-run.sh" "$root/build/x86_64/e2e_tests.exe"; then
    failed+=("8-clang")
  fi
else
  echo "== clang's build is not run end to end: this machine runs no 32-bit programs"
fi
for generation in "${failed[@]}"; do
  echo "== what failed end to end under Wine $generation"
  if [ -s "$root/build/x86_64/e2e-failures-wine$generation.txt" ]; then cat "$root/build/x86_64/e2e-failures-wine$generation.txt"; fi
done
[ ${#failed[@]} -eq 0 ] || exit 1

echo "== the release: scripts/release.sh, reproducibility, signing, and the installer under Wine"
bash "$root/tests/release/test_release.sh"
