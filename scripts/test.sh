#!/usr/bin/env bash
# Builds everything and runs all tests: the native unit tests, the product's
# hardening and reproducibility checks, clang's build of it (warnings as
# errors) and clang-tidy over the sources, a minute of fuzzing per target
# (ZEMBRIK_FUZZ_SECONDS), then the end-to-end tests of the real program under
# Wine: the 32-bit product wherever this machine can run 32-bit programs,
# natively or through the emulator that scripts/setup-i386.sh registers, under
# two generations of Wine (8 here, 10 in a Debian 13 root), and clang's build
# in the design prefix under Wine 8; last, the release
# (tests/release/test_release.sh), its home page in Chromium
# (tests/site/test_site.sh), the pictures of the program
# (scripts/pictures.sh --check), the run command (scripts/run.sh) from an
# empty data home, and the commands that the README and docs/ give. Every
# build that the README and docs/ give a command for is made as that command
# makes it: the five flavours and the benchmarks.
#
# Each step runs on its own (scripts/steps.sh): a step that fails is
# recorded and the next one runs. The summary at the end always prints, with
# every failure, every skip and every "NOT TESTED", and each step's wall
# time. Where the second generation cannot run (it needs root), it says so
# and goes on; the command ends non-zero for failures only.
#
# To add a step: a line `step "what it tests" COMMAND [ARGS...]` (a function
# will do) where it belongs below.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Every bash script started from here on notes itself in this log, which the
# documentation's step (last) compares with the commands the docs give.
export ZEMBRIK_COMMAND_LOG="$root/build/docs/commands.log" BASH_ENV="$root/tests/docs/log_invocation.sh"
mkdir -p "$root/build/docs" && : >"$ZEMBRIK_COMMAND_LOG" && source "$BASH_ENV"
source "$root/scripts/steps.sh"
steps_begin "$root/build/test-steps"
# What the run holds on the disk: its builds, releases and fresh cache, and
# the cache of prefixes and the Debian 13 root.
steps_watch_disk "$root/build" "${XDG_CACHE_HOME:-$HOME/.cache}/zembrik"
step "the packages (scripts/setup-deps.sh)" bash "$root/scripts/setup-deps.sh"
source "$root/scripts/wine-env.sh"
# Entering the root of another generation of Wine needs root (chroot).
if [ "$(id -u)" -eq 0 ]; then as_root=yes; else as_root=""; fi
here_major="$(zembrik_wine_major)"
other=$([ "$here_major" = 8 ] && echo 10 || echo 8)
# The release's prefixes and the benchmark's are made in a cache that starts
# empty on every run, as a new user's does.
fresh_cache="$root/build/fresh-cache"
rm -rf "$fresh_cache"
# Its bare prefixes hold the same system files as the user's, and share them
# (zembrik_share_with_siblings): 1.3 GB less.
export ZEMBRIK_BARE_DONORS="${XDG_CACHE_HOME:-$HOME/.cache}/zembrik"

# The Wine prefixes of the end-to-end and the release's tests, and (as root)
# the Debian 13 root of the other generation with its own prefixes, are made
# in the background while the builds run: on a new machine that is the root's
# download and a few wineboots under the emulator, made once. The end-to-end
# tests wait for both, so that nothing else loads the machine while they time
# the count. A job that fails is recorded, and the step that needs what it
# made tries again.
prefixes_here() {
  SECONDS=0
  bash "$root/scripts/e2e-run.sh" --prefixes-only
  mapfile -t release_prefixes < <(zembrik_release_prefixes)
  for entry in "${release_prefixes[@]}"; do
    read -r language locale _ <<<"$entry"
    XDG_CACHE_HOME="$fresh_cache" zembrik_release_prefix "$language" "$locale" >/dev/null
  done
  # The benchmark's prefix is only made (it shares the bare one's system files).
  XDG_CACHE_HOME="$fresh_cache" bash "$root/scripts/bench.sh" --prefix-only
  rm -rf --one-file-system "$fresh_cache/zembrik/wine-bench-x86_64"
  echo "Wine $here_major: the prefixes were ready after $SECONDS s"
}
prefixes_other() {
  SECONDS=0
  ZEMBRIK_WINE=$other zembrik_make_root
  echo "Wine $other: the root was ready after $SECONDS s"
  ZEMBRIK_WINE=$other bash "$root/scripts/e2e-run.sh" --prefixes-only
  echo "Wine $other: its prefixes were ready after $SECONDS s"
}
background "the Wine $here_major prefixes" prefixes_here
if [ -n "$as_root" ]; then background "the Wine $other root and its prefixes" prefixes_other; fi

in_build() { local dir="$1"; shift; cd "$root/build/$dir" && "$@"; }
step "native unit tests" bash "$root/scripts/build.sh" host
step "native unit tests: ctest" in_build host ctest --output-on-failure --timeout 120

# docs/building.md's `build.sh i686`, with its defaults whatever an earlier run left
# in the cache. The end-to-end tests are run by the x86_64 driver below.
product() {
  bash "$root/scripts/build.sh" i686 -DZEMBRIK_E2E=ON -DZEMBRIK_PROBE=OFF
  file "$root/build/i686/Zembrik.exe"
  cd "$root/build/i686" && ctest --output-on-failure --timeout 120 -LE "e2e|release"
}
step "the product: 32-bit Zembrik.exe (and its test build, Zembrik_probe.exe, and the end-to-end driver)" product
step "the product's build is reproducible" bash "$root/tests/hardening/reproducible.sh"
clang_build() {
  bash "$root/scripts/build.sh" clang-i686
  cd "$root/build/clang-i686" && ctest --output-on-failure --timeout 120
}
step "the same built by clang and lld (build/clang-i686), warnings as errors, and its hardening" clang_build
step "clang-tidy over src/ and tests/" bash "$root/scripts/tidy.sh"
step "the benchmarks' build" bash "$root/scripts/bench.sh" --build-only
if [ -n "$as_root" ]; then
  step "the Debian 13 root's scripts" bash "$root/tests/scripts/test_root.sh"
else
  step_skipped "the Debian 13 root's scripts (tests/scripts/test_root.sh): they need root to mount and chroot"
fi
step "fuzzing the description reader, the window's construction and the PNG reader" \
  bash "$root/scripts/fuzz.sh" ${ZEMBRIK_FUZZ_SECONDS:+"$ZEMBRIK_FUZZ_SECONDS"}

echo "== the Wine prefixes and the root made in the background"
background_wait
step "the end-to-end driver (build/x86_64)" bash "$root/scripts/build.sh" x86_64 -DZEMBRIK_E2E=ON
# Uses the driver and the design and zhtw prefixes of Wine 8 for a few seconds.
step "the test command's own scripts" bash "$root/tests/scripts/test_scripts.sh"
step "the end-to-end load command's tally" bash "$root/tests/scripts/test_e2e_load.sh"
step "the prefixes' shared system files (stand-in prefixes)" bash "$root/tests/scripts/test_prefix_copy.sh"

# Two generations of Wine: Debian 12's Wine 8 on this machine, then Debian 13's
# Wine 10 in a root of its own (scripts/setup-root.sh, made once in the cache).
# Each prefix is a ctest test of its own (labels e2e, wine8, wine10), two at a
# time; -V: each run says which Wine it used, which way it ran the 32-bit
# program and how many tests passed.
e2e_generation() {
  local generation="$1" summary="$root/build/x86_64/e2e-failures-wine$1.txt" code=0
  rm -f "$summary"
  zembrik_route_note
  if [ "$generation" != "$here_major" ]; then
    # The root first, so that ctest's time-out counts the tests alone.
    ZEMBRIK_WINE=$generation zembrik_make_root
  fi
  cd "$root/build/x86_64"
  ZEMBRIK_E2E_SUMMARY="$summary" ctest -V -j 2 -L "wine$generation" --timeout 1800 || code=$?
  if [ "$code" -ne 0 ]; then
    echo "== what failed end to end under Wine $generation"
    cat "$summary" 2>/dev/null || echo "(no summary)"
  fi
  return "$code"
}
for generation in 8 10; do
  if [ "$generation" != "$here_major" ] && [ -z "$as_root" ]; then
    step_skipped "the end-to-end tests under Wine $generation: they need root to enter the Debian $([ "$generation" = 10 ] && echo 13 || echo 12) root"
    continue
  fi
  step "end-to-end tests, generation Wine $generation" e2e_generation "$generation"
done
# clang's build of the product, in the design prefix under Wine 8 only.
if [ "$ZEMBRIK_ARCH" = i686 ]; then
  step "end-to-end tests of clang's build (build/clang-i686), design prefix, Wine 8" \
    env ZEMBRIK_WINE=8 ZEMBRIK_E2E_PREFIXES=design ZEMBRIK_E2E_PROGRAMS="$root/build/clang-i686" \
      bash "$root/scripts/e2e-run.sh" "$root/build/x86_64/e2e_tests.exe"
else
  step_skipped "clang's build end to end: this machine runs no 32-bit programs"
fi

step "the benchmarks' checks: the floors paint what the program paints, a tick reaches the screen as one update, and the count's floor shows the program's display at every tick" \
  bash "$root/scripts/bench.sh" --check
# The Wine server requests of start-up, a tick and exit, under each
# generation, held to benchmarks/request-budget.txt (about 40 s each).
for generation in 8 10; do
  if [ "$generation" != "$here_major" ] && [ -z "$as_root" ]; then
    step_skipped "the request budget under Wine $generation: it needs root to enter the Debian $([ "$generation" = 10 ] && echo 13 || echo 12) root"
    continue
  fi
  step "the request budget under Wine $generation: start-up, a tick and exit against benchmarks/request-budget.txt" \
    env ZEMBRIK_WINE=$generation bash "$root/scripts/bench.sh" --budget
done

# The run command from an empty data home, beside the release's tests. Its
# build (the README's, without the end-to-end tools) is made first, so that
# nothing rebuilds build/i686 while the release's tests read it.
step "the run command's build" bash "$root/scripts/build.sh" "$ZEMBRIK_ARCH" -DZEMBRIK_E2E=OFF
background "the run command from an empty data home" bash "$root/tests/scripts/test_run.sh"
step "the release: scripts/release.sh, reproducibility, signing, and the installer under Wine" \
  env XDG_CACHE_HOME="$fresh_cache" bash "$root/tests/release/test_release.sh"
# The prefixes share their system files with their bare ones: no test may
# have written into those.
step "no test wrote into the system files that the prefixes share" \
  bash "$root/tests/scripts/check_shared_prefix_files.sh" "${XDG_CACHE_HOME:-$HOME/.cache}/zembrik" "$fresh_cache"
rm -rf --one-file-system "$fresh_cache"
echo "== the run command from an empty data home"
background_wait
step "the release's home page in Chromium" bash "$root/tests/site/test_site.sh" "$root/build/release-test/first"
step "the committed pictures against what the rig makes" bash "$root/scripts/pictures.sh" --check
# Last, as it compares the commands the docs give with every script started.
docs_step() { python3 "$root/tests/docs/test_check_commands.py" && bash "$root/tests/docs/run_commands.sh"; }
step "the commands that the README and docs/ give: each run, or marked with why not" docs_step
