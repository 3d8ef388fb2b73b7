#!/usr/bin/env bash
# Runs the end-to-end driver under Wine on a virtual display.
#   e2e-run.sh PATH/TO/e2e_tests.exe [gtest options]
#
# Prefixes (made once, kept under ~/.cache/zembrik/), all with Wine-drawn frames:
#   design  the real Tahoma (digit height 13), no visual style: every test but
#           the VisualStyles ones runs here
#   plain   Wine's substitute face (digit height 12): the Layout tests again
#   dpi120  the real Tahoma at 120 pixels per inch: the Layout tests again
#   styled  the design prefix with Wine's light visual style: the VisualStyles tests
# With gtest options given, only the design prefix runs, unless
# ZEMBRIK_E2E_PREFIXES names the prefixes to use ("design plain dpi120 styled").
#
# A failing run ends with a list of what failed, copied to $ZEMBRIK_E2E_SUMMARY
# when that names a file.
#
# ZEMBRIK_WINE=10 runs all of it under Debian 13's Wine 10, inside the root
# that scripts/setup-root.sh makes (its prefixes are kept in the root's own
# cache); the default is this machine's Wine 8.
#
# A small X client counts the bells rung on the display; the driver reads its
# log (ZEMBRIK_BELL_LOG) to hear the program's alert sound.
#
# ZEMBRIK_E2E_PROGRAMS names another directory of programs under test (with
# Zembrik_probe.exe and e2e_time_texts.exe): build/clang-i686 tests clang's
# build of the product.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/wine-env.sh"
# The chosen generation of Wine (ZEMBRIK_WINE), in a root of its own if need be.
zembrik_generation "$0" "$@"
driver="$(realpath "$1")"; shift
cache="${XDG_CACHE_HOME:-$HOME/.cache}/zembrik"

# One run at a time: runs share the prefixes, and so Wine's server, which each
# run stops at its end.
mkdir -p "$cache"
exec 9>"$cache/e2e.lock"
if ! flock -w 600 9; then
  echo "another end-to-end run holds $cache/e2e.lock" >&2; exit 1
fi

# The programs under test: those of the build that this machine runs
# (scripts/wine-env.sh), which need not be the driver's own.
programs="$(dirname "$driver")"
if [ "$ZEMBRIK_ARCH" = i686 ]; then programs="$root/build/i686"; fi
programs="${ZEMBRIK_E2E_PROGRAMS:-$programs}"
for exe in Zembrik.exe Zembrik_probe.exe; do
  if [ ! -f "$programs/$exe" ]; then
    echo "no $programs/$exe: build it first (scripts/build.sh $ZEMBRIK_ARCH -DZEMBRIK_PROBE=ON)" >&2; exit 1
  fi
done
export ZEMBRIK_E2E_PROGRAM_DIR="Z:${programs//\//\\}"
zembrik_route_note
echo "programs under test: $programs"
file -b "$programs/Zembrik.exe"

# Built for the system that runs it: here, or the root of another generation.
listener="$(dirname "$driver")/bell_listener-$(. /etc/os-release && echo "$VERSION_CODENAME")"
if [ ! -x "$listener" ] || [ "$root/tests/e2e/bell_listener.c" -nt "$listener" ]; then
  cc -O2 -Wall -Wextra -o "$listener" "$root/tests/e2e/bell_listener.c" -lX11
fi

prefixes="${ZEMBRIK_E2E_PREFIXES:-}"
if [ -z "$prefixes" ]; then
  if [ $# -gt 0 ]; then prefixes=design; else prefixes="design plain dpi120 styled"; fi
fi
for p in $prefixes; do
  case "$p" in
    design) bash "$root/scripts/wine-prefix.sh" "${ZEMBRIK_E2E_PREFIX:-$cache/wine-e2e-x86_64}" design --undecorated ;;
    plain) bash "$root/scripts/wine-prefix.sh" "$cache/wine-e2e-plain-x86_64" plain --undecorated ;;
    dpi120) bash "$root/scripts/wine-prefix.sh" "$cache/wine-e2e-dpi120-x86_64" design --dpi 120 \
              --aware "Zembrik.exe Zembrik_probe.exe $(basename "$driver") e2e_time_texts.exe" --undecorated ;;
    styled) bash "$root/scripts/wine-prefix.sh" "$cache/wine-e2e-styled-x86_64" design --undecorated --style light ;;
    *) echo "unknown prefix $p" >&2; exit 2 ;;
  esac
done

bells="$(mktemp --suffix=.bells)"
trap 'rm -f "$bells"' EXIT
export driver listener bells prefixes cache
# Wide enough for two copies of the window side by side.
xvfb-run -a -s "-screen 0 2560x1440x24" bash -c '
  set -u
  coproc LISTENER { exec "$listener" "$bells"; }
  if ! read -r -t 10 ready <&"${LISTENER[0]}" || [ "$ready" != ready ]; then
    echo "the bell listener did not start" >&2; exit 1
  fi
  export ZEMBRIK_BELL_LOG="$bells"
  rc=0
  summary="$(mktemp --suffix=.e2e.summary)"
  for p in $prefixes; do
    unset ZEMBRIK_E2E_STYLE
    filter=()
    case "$p" in
      design) export WINEPREFIX="${ZEMBRIK_E2E_PREFIX:-$cache/wine-e2e-x86_64}"
              export ZEMBRIK_E2E_DIGIT_HEIGHT=13 ZEMBRIK_E2E_PPI=96; filter=(--gtest_filter="-VisualStyles.*") ;;
      plain)  export WINEPREFIX="$cache/wine-e2e-plain-x86_64"
              export ZEMBRIK_E2E_DIGIT_HEIGHT=12 ZEMBRIK_E2E_PPI=96; filter=(--gtest_filter="Layout.*") ;;
      dpi120) export WINEPREFIX="$cache/wine-e2e-dpi120-x86_64"
              export ZEMBRIK_E2E_DIGIT_HEIGHT=17 ZEMBRIK_E2E_PPI=120; filter=(--gtest_filter="Layout.*") ;;
      styled) export WINEPREFIX="$cache/wine-e2e-styled-x86_64"
              export ZEMBRIK_E2E_DIGIT_HEIGHT=13 ZEMBRIK_E2E_PPI=96 ZEMBRIK_E2E_STYLE=light
              filter=(--gtest_filter="VisualStyles.*") ;;
    esac
    echo "== end-to-end tests in the $p prefix"
    "$WINESERVER" -p 60
    "$WINE" cmd /c exit >/dev/null 2>&1 || true
    code=0
    log="$(mktemp --suffix=.e2e.log)"
    timeout -k 10 1200 "$WINE" "$driver" --gtest_color=no "${filter[@]}" "$@" 2>&1 | tee "$log"
    code=${PIPESTATUS[0]}
    "$WINESERVER" -k || true
    "$WINESERVER" -w || true
    if [ "$code" -ne 0 ]; then
      rc=$code
      # What failed, gathered where the end of the output shows it.
      {
        echo "the $p prefix: exit code $code"
        grep -E "^\[  FAILED  \] [A-Za-z]" "$log" | sed "s/\r$//; s/ (.*//" | sort -u || true
        if ! grep -q "^\[  PASSED  \]" "$log"; then
          echo "  the driver did not finish; its last lines:"; tail -n 5 "$log" | tr -d "\r"
        fi
      } >>"$summary"
    fi
    rm -f "$log"
  done
  kill "$LISTENER_PID" 2>/dev/null || true
  if [ $rc -ne 0 ]; then
    echo "== end-to-end failures"; cat "$summary"
    if [ -n "${ZEMBRIK_E2E_SUMMARY:-}" ]; then cp "$summary" "$ZEMBRIK_E2E_SUMMARY"; fi
  fi
  rm -f "$summary"
  exit $rc
' _ "$@"
