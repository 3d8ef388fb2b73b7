#!/usr/bin/env bash
# Builds Zembrik.exe and starts it under Wine. With no display set, it runs on
# a virtual one, saves a screenshot and ends the program again.
set -euo pipefail
# ZEMBRIK_WINE=10 runs it under Debian 13's Wine 10, in a root made once in the
# cache (scripts/setup-root.sh); the default is this machine's Wine 8.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${ZEMBRIK_ROOT:-}" ]; then
  bash "$root/scripts/setup-deps.sh"
  source "$root/scripts/wine-env.sh"
  bash "$root/scripts/build.sh" "$ZEMBRIK_ARCH" -DZEMBRIK_E2E=OFF >/dev/null
else
  source "$root/scripts/wine-env.sh"   # built outside, run in the root
fi
zembrik_generation "$0" "$@"
exe="$root/build/$ZEMBRIK_ARCH/Zembrik.exe"
zembrik_route_note
data="${XDG_DATA_HOME:-$HOME/.local/share}/zembrik"

if [ -n "${DISPLAY:-}" ]; then
  export WINEPREFIX="$data/wine-$ZEMBRIK_ARCH"
  bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX" design
  exec "$WINE" "$exe"
fi

export WINEPREFIX="$data/wine-$ZEMBRIK_ARCH-xvfb"
bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX" design --undecorated
shot="${ZEMBRIK_SCREENSHOT:-$root/build/zembrik-screenshot.png}"
seconds="${ZEMBRIK_RUN_SECONDS:-5}"
export exe shot seconds
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$WINE" "$exe" &
  sleep "$seconds"
  import -window root "$shot"
  "$WINESERVER" -k
  wait || true
'
echo "No display is set: Zembrik ran on a virtual display for ${seconds} s; screenshot: $shot"
