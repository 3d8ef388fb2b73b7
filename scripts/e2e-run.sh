#!/usr/bin/env bash
# Runs the end-to-end driver under Wine on a virtual display, in a prefix made
# for the tests (the real Tahoma, the Chinese font link, Wine-drawn frames).
#   e2e-run.sh PATH/TO/e2e_tests.exe [gtest options]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/wine-env.sh"
driver="$1"; shift
export WINEPREFIX="${ZEMBRIK_E2E_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zembrik/wine-e2e-$ZEMBRIK_ARCH}"
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX" design --undecorated
export driver
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$WINESERVER" -p 60
  "$WINE" cmd /c exit >/dev/null 2>&1 || true
  rc=0
  timeout 840 "$WINE" "$driver" --gtest_color=no "$@" || rc=$?
  "$WINESERVER" -k || true
  exit $rc
' _ "$@"
