#!/usr/bin/env bash
# Makes the installer with NSIS (packaging/Zembrik.nsi):
#   make-installer.sh VERSION PUBLISHER EXE OUT
# VERSION is the four numbers of the program's version resource, EXE the
# program to install. SOURCE_DATE_EPOCH becomes the time stamp of the
# installer's and the uninstaller's PE headers (NSIS leaves its stub's own
# there, the date its package was built) and NSIS stores no file times, so the
# same inputs give the same bytes. When packaging/sign.sh has a certificate,
# the uninstaller is signed before it is packed and the installer once it is
# made.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
version="$1" publisher="$2" exe="$(realpath "$3")" out="$(realpath -m "$4")"
: "${SOURCE_DATE_EPOCH:?SOURCE_DATE_EPOCH must be set}"
export SOURCE_DATE_EPOCH

defines="$(mktemp --suffix=.nsh)"
trap 'rm -f "$defines"' EXIT
# Run by makensis on each PE file it makes, before the installer packs it.
finish="/usr/bin/python3 '$here/release.py' pin-stamp \"%1\" && bash '$here/sign.sh' \"%1\""
/usr/bin/python3 "$here/release.py" nsis-defines "$defines" \
  VERSION="$version" PUBLISHER="$publisher" EXE="$exe" ICON="$here/../src/res/Zembrik.ico" \
  OUTFILE="$out" FINISH="$finish"
makensis -V2 -NOCD -INPUTCHARSET UTF8 -DDEFINES="$defines" "$here/Zembrik.nsi"
