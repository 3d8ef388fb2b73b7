# Sourced by the other scripts: how this machine runs the 32-bit program, the
# Wine loader to use, and the build whose program runs.
#
# Wine runs a 32-bit program through its 32-bit loader, a 32-bit Linux
# program. ZEMBRIK_I386_ROUTE says how that loader runs here
# (scripts/setup-i386.sh makes it possible where it can):
#   native    the kernel runs 32-bit programs
#   binfmt    the emulator qemu-i386, registered with binfmt_misc
#   hostside  the emulator only when started from the shell: a Windows program
#             cannot start a 32-bit one, so nothing under test can
#   none      no way at all
# With native or binfmt the program under test is the 32-bit product
# (ZEMBRIK_ARCH=i686). Otherwise the x86_64 build of the same sources stands
# in for it, and the scripts say so. ZEMBRIK_ARCH=i686|x86_64 overrides.
#
# Wine itself always runs with its 64-bit loader, in 64-bit prefixes that
# hold the 32-bit half as well: test drivers and tools run at full speed, and
# only the program under test runs as a 32-bit process.

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

zembrik_i386_route() {
  local entry=/proc/sys/fs/binfmt_misc/qemu-i386
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    if [ -e "$entry" ] && grep -qx enabled "$entry"; then echo binfmt; else echo native; fi
  elif command -v qemu-i386 >/dev/null && WINELOADERNOEXEC=1 qemu-i386 /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo hostside
  else
    echo none
  fi
}

if [ -z "${ZEMBRIK_I386_ROUTE:-}" ]; then
  ZEMBRIK_I386_ROUTE="$(zembrik_i386_route)"
fi
export ZEMBRIK_I386_ROUTE
if [ -z "${ZEMBRIK_ARCH:-}" ]; then
  case "$ZEMBRIK_I386_ROUTE" in
    native|binfmt) ZEMBRIK_ARCH=i686 ;;
    *) ZEMBRIK_ARCH=x86_64 ;;
  esac
fi
export ZEMBRIK_ARCH

zembrik_route_note() {
  case "$ZEMBRIK_I386_ROUTE" in
    native) echo "32-bit programs: the kernel runs them" ;;
    binfmt) echo "32-bit programs: run by $(awk '/^interpreter/ {print $2}' /proc/sys/fs/binfmt_misc/qemu-i386) through binfmt_misc" ;;
    hostside) echo "32-bit programs: only from the shell through qemu-i386 (no binfmt_misc), so Windows programs cannot start them" ;;
    none) echo "32-bit programs: NO WAY TO RUN THEM on this machine" ;;
  esac
  if [ "$ZEMBRIK_ARCH" = i686 ]; then
    echo "program under test: the 32-bit product, build/i686/Zembrik.exe"
  else
    echo "program under test: the x86_64 build of the same sources (NOT the 32-bit product)"
  fi
}

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver
export WINEARCH=win64
export WINE WINESERVER
