# Sourced by the other scripts: picks the Wine loader this machine can run and
# the matching build of the program.
#
# Wine runs a 32-bit program through its 32-bit loader, which needs a kernel
# that executes 32-bit Linux binaries. Where it cannot (some sandboxes), the
# 64-bit loader runs the x86_64 build of the same sources instead.

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if [ -z "${ZEMBRIK_ARCH:-}" ]; then
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    ZEMBRIK_ARCH=i686
  else
    ZEMBRIK_ARCH=x86_64
  fi
fi
export ZEMBRIK_ARCH
if [ "$ZEMBRIK_ARCH" = i686 ]; then
  WINE=/usr/lib/wine/wine
  WINESERVER=/usr/lib/wine/wineserver32
else
  WINE=/usr/lib/wine/wine64
  WINESERVER=/usr/lib/wine/wineserver64
  export WINEARCH=win64
fi
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver
export WINE WINESERVER
