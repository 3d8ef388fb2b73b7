#!/usr/bin/env bash
# Builds everything and runs all tests: the native unit tests, the product's
# hardening and reproducibility checks, clang's build of it (warnings as
# errors) and clang-tidy over the sources, a minute of fuzzing per target
# (ZEMBRIK_FUZZ_SECONDS), then the end-to-end tests of the real program under
# Wine: the 32-bit product wherever this machine can run 32-bit programs,
# natively or through the emulator that scripts/setup-i386.sh registers, under
# two generations of Wine (8 here, 10 in a Debian 13 root), and clang's build
# in the design prefix under Wine 8; last, the release
# (tests/release/test_release.sh). Every build that the README gives a command
# for is made as that command makes it: the five flavours and the benchmarks.
# Where the second generation cannot run (it needs root), it says so and goes
# on; every list of failures is printed, and it ends non-zero for failures only.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup-deps.sh"
source "$root/scripts/wine-env.sh"
# Entering the root of another generation of Wine needs root (chroot).
if [ "$(id -u)" -eq 0 ]; then as_root=yes; else as_root=""; fi

# The Wine prefixes of the end-to-end and the release's tests, and (as root)
# the Debian 13 root of the other generation with its own prefixes, are made
# in the background while the builds run: on a new machine that is the root's
# download and a few wineboots under the emulator, made once. Each job logs
# to a file of its own, shown once it has ended; the end-to-end tests wait
# for both, so that nothing else loads the machine while they time the count.
# A job that fails is only reported: the step that needs what it made tries
# again and fails there.
prepare_dir="$root/build/prepare"
rm -rf "$prepare_dir"; mkdir -p "$prepare_dir"
prepare_pids=()
(
  SECONDS=0
  bash "$root/scripts/e2e-run.sh" --prefixes-only
  zembrik_release_prefix en >/dev/null
  zembrik_release_prefix zh-TW >/dev/null
  echo "Wine $(zembrik_wine_major): the prefixes were ready after $SECONDS s"
) >"$prepare_dir/wine$(zembrik_wine_major).log" 2>&1 &
prepare_pids+=($!)
other=$([ "$(zembrik_wine_major)" = 8 ] && echo 10 || echo 8)
if [ -n "$as_root" ]; then
  (
    SECONDS=0
    ZEMBRIK_WINE=$other zembrik_make_root
    echo "Wine $other: the root was ready after $SECONDS s"
    ZEMBRIK_WINE=$other bash "$root/scripts/e2e-run.sh" --prefixes-only
    echo "Wine $other: its prefixes were ready after $SECONDS s"
  ) >"$prepare_dir/wine$other.log" 2>&1 &
  prepare_pids+=($!)
fi
# Should a step fail before then, the jobs still end before the command does.
trap 'for pid in "${prepare_pids[@]}"; do wait "$pid" 2>/dev/null || true; done' EXIT
prepare_wait() {
  local pid code
  echo "== the Wine prefixes and the root made in the background"
  for pid in "${prepare_pids[@]}"; do
    code=0; wait "$pid" || code=$?
    [ "$code" -eq 0 ] || echo "a background job ended with $code (the step that needs what it makes tries again)"
  done
  cat "$prepare_dir"/*.log
  prepare_pids=()
}

echo "== native unit tests"
bash "$root/scripts/build.sh" host
(cd "$root/build/host" && ctest --output-on-failure --timeout 120)

echo "== the product: 32-bit Zembrik.exe (and its test build, Zembrik_probe.exe, and the end-to-end driver)"
# The README's `build.sh i686`, with its defaults whatever an earlier run left
# in the cache. The end-to-end tests are run by the x86_64 driver below.
bash "$root/scripts/build.sh" i686 -DZEMBRIK_E2E=ON -DZEMBRIK_PROBE=OFF
file "$root/build/i686/Zembrik.exe"
(cd "$root/build/i686" && ctest --output-on-failure --timeout 120 -E '^e2e$')
bash "$root/tests/hardening/reproducible.sh"

echo "== the same built by clang and lld (build/clang-i686), warnings as errors, and its hardening"
bash "$root/scripts/build.sh" clang-i686
(cd "$root/build/clang-i686" && ctest --output-on-failure --timeout 120)

echo "== clang-tidy over src/ and tests/"
bash "$root/scripts/tidy.sh"

echo "== the benchmarks' build"
bash "$root/scripts/bench.sh" --build-only

echo "== the Debian 13 root's scripts"
scripts_failed=""
bash "$root/tests/scripts/test_root.sh" || scripts_failed=yes

echo "== fuzzing the description reader, the window's construction and the PNG reader"
bash "$root/scripts/fuzz.sh" "${ZEMBRIK_FUZZ_SECONDS:-60}"

prepare_wait
echo "== end-to-end tests under Wine of the $ZEMBRIK_ARCH program, driven from an x86_64 driver"
zembrik_route_note
bash "$root/scripts/build.sh" x86_64 -DZEMBRIK_E2E=ON
# Two generations of Wine: Debian 12's Wine 8 on this machine, then Debian 13's
# Wine 10 in a root of its own (scripts/setup-root.sh, made once in the cache).
# -V: each run says which Wine it used, which way it ran the 32-bit program
# and how many tests passed.
failed=()
skipped=()
for generation in 8 10; do
  echo "== end-to-end tests, generation Wine $generation"
  summary="$root/build/x86_64/e2e-failures-wine$generation.txt"
  rm -f "$summary"
  if [ "$generation" != "$(zembrik_wine_major)" ]; then
    if [ -z "$as_root" ]; then
      skipped+=("Wine $generation: skipped (needs root to enter the Debian $([ "$generation" = 10 ] && echo 13 || echo 12) root)")
      echo "${skipped[-1]}"
      continue
    fi
    # The root first, so that ctest's time-out counts the tests alone.
    if ! ZEMBRIK_WINE=$generation zembrik_make_root; then
      echo "the root of Wine $generation could not be made" >"$summary"
      failed+=("$generation")
      continue
    fi
  fi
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
echo "== the benchmarks' checks: the floors paint what the program paints, and a tick reaches the screen as one update"
paint_failed=""
bash "$root/scripts/bench.sh" --check || paint_failed=yes
for generation in "${failed[@]}"; do
  echo "== what failed end to end under Wine $generation"
  if [ -s "$root/build/x86_64/e2e-failures-wine$generation.txt" ]; then cat "$root/build/x86_64/e2e-failures-wine$generation.txt"; fi
done

echo "== the release: scripts/release.sh, reproducibility, signing, and the installer under Wine"
release_failed=""
release_log="$root/build/release-tests.log"
bash "$root/tests/release/test_release.sh" 2>&1 | tee "$release_log" || release_failed=yes
while IFS= read -r line; do skipped+=("the release's tests: NOT TESTED: $line"); done \
  < <(sed -n 's/^NOT TESTED: //p' "$release_log")

echo "== summary"
for generation in "${failed[@]}"; do
  echo "FAILED: the end-to-end tests under Wine $generation:"
  cat "$root/build/x86_64/e2e-failures-wine$generation.txt" 2>/dev/null || true
done
[ -z "$release_failed" ] || echo "FAILED: the release's tests (their list is above)"
[ -z "$scripts_failed" ] || echo "FAILED: the Debian 13 root's scripts (tests/scripts/test_root.sh, above)"
[ -z "$paint_failed" ] || echo "FAILED: the benchmarks' checks (bench.sh --check, above)"
for line in "${skipped[@]}"; do echo "$line"; done
if [ ${#failed[@]} -gt 0 ] || [ -n "$release_failed" ] || [ -n "$scripts_failed" ] || [ -n "$paint_failed" ]; then exit 1; fi
if [ ${#skipped[@]} -gt 0 ]; then echo "passed, but not all was tested (above)"; else echo "all passed"; fi
