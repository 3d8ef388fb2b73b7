#!/usr/bin/env bash
# The run command (scripts/run.sh) as a new user runs it: with a data home
# that does not exist yet, so that its Wine prefix is made from nothing, under
# this machine's Wine and, as root, under the other generation in its root
# (where HOME is /root: the root's data home is removed first). Its
# screenshot must show the window: the header's green where the layout puts
# it, and the time display reading "1:00" the way the end-to-end driver reads
# it, from the pictures that e2e_time_texts.exe draws in the same prefix
# (check_run_screenshot.py). Needs the product's build with its end-to-end
# tools (scripts/build.sh i686 -DZEMBRIK_E2E=ON). What it made is removed again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/wine-env.sh"
out="$root/build/run-check"
rm -rf "$out"; mkdir -p "$out"
failures=()
fail() { failures+=("$1"); echo "FAIL: $1"; }
tool="$root/build/$ZEMBRIK_ARCH/e2e_time_texts.exe"
[ -f "$tool" ] || { echo "no $tool: build it first (scripts/build.sh $ZEMBRIK_ARCH -DZEMBRIK_E2E=ON)"; exit 1; }
here="$(zembrik_wine_major)"
generations=("$here")
if [ "$(id -u)" -eq 0 ]; then
  generations+=("$([ "$here" = 8 ] && echo 10 || echo 8)")
else
  echo "NOT TESTED: the run command under the other generation of Wine (needs root to enter its root)"
fi
# The time display's size and font height at the design size.
pictures_args=(1018 538 -267)

for g in "${generations[@]}"; do
  echo "== the run command from an empty data home, Wine $g"
  shot="$out/shot-wine$g.png"
  texts="$out/texts-wine$g.bin"
  run() { ZEMBRIK_SCREENSHOT="$shot" ZEMBRIK_RUN_SECONDS=15 "$@" bash "$root/scripts/run.sh"; }
  if [ "$g" = "$here" ]; then
    data="$out/data-wine$g"
    prefix="$data/zembrik/wine-$ZEMBRIK_ARCH-xvfb"
    if ! run env XDG_DATA_HOME="$data"; then fail "Wine $g: run.sh from an empty data home"; continue; fi
    ( zembrik_use_prefix "$prefix"
      "$WINE" "$tool" "${pictures_args[@]}" "Z:${texts//\//\\}"; code=$?
      "$WINESERVER" -w; exit $code ) || fail "Wine $g: e2e_time_texts.exe drew no pictures"
    rm -rf --one-file-system "$data"
  else
    if ! ZEMBRIK_WINE=$g zembrik_make_root; then fail "Wine $g: the root could not be made"; continue; fi
    dir="$(ZEMBRIK_WINE=$g zembrik_root_dir)"
    data="$dir/root/.local/share/zembrik"
    rm -rf --one-file-system "$data"
    if ! run env ZEMBRIK_WINE="$g"; then fail "Wine $g: run.sh from an empty data home (in the root)"; continue; fi
    bash "$root/scripts/in-root.sh" "$dir" bash -c '
      source "$1/scripts/wine-env.sh"
      zembrik_use_prefix "/root/.local/share/zembrik/wine-$ZEMBRIK_ARCH-xvfb"
      "$WINE" "$2" "${@:4}" "$3"; code=$?
      "$WINESERVER" -w; exit $code' _ "$root" "$tool" "Z:${texts//\//\\}" "${pictures_args[@]}" ||
      fail "Wine $g: e2e_time_texts.exe drew no pictures (in the root)"
    rm -rf --one-file-system "$data"
  fi
  [ -f "$texts" ] || continue
  /usr/bin/python3 "$root/tests/scripts/check_run_screenshot.py" "$shot" "$texts" ||
    fail "Wine $g: the screenshot does not show the window as laid out ($shot)"
  rm -f "$texts"
done

if [ ${#failures[@]} -gt 0 ]; then
  echo "== the run command's failures"; printf '  - %s\n' "${failures[@]}"; exit 1
fi
echo "== the run command: passed from an empty data home under Wine ${generations[*]}"
