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

# makensis hands the command it runs on each PE file to the shell as written,
# with %1 replaced by the file's path unquoted. So the command names only
# paths of this directory, which hold no character the shell would read: the
# installer is made here and moved to OUT, and finish-pe.sh is reached through
# a link here. (makensis writes the uninstaller to its own temporary file under
# /tmp, named by mkstemp, likewise plain.)
work="$(mktemp -d /tmp/zembrik-nsis.XXXXXXXX)"
trap 'rm -rf "$work"' EXIT
ln -s "$here/finish-pe.sh" "$work/finish"
# The installer's languages: every file of lang/, English first (the one for
# every display language that no other claims), then the others by name.
languages="en"
for file in "$here"/lang/*.nsh; do
  name="${file##*/}" name="${name%.nsh}"
  [ "$name" = en ] || languages+=" $name"
done
/usr/bin/python3 "$here/release.py" nsis-defines "$work/defines.nsh" \
  VERSION="$version" PUBLISHER="$publisher" EXE="$exe" \
  ICON="$here/../src/res/Zembrik.ico" WIZARD_BITMAP="$here/WizardSide.bmp" HEADER_BITMAP="$here/WizardHeader.bmp" \
  OUTFILE="$work/out.exe" FINISH="$work/finish \"%1\"" LANGUAGES="$languages"
# Warnings as errors: a text that a language file lacks (LangString "…" is
# not set) would otherwise show as an empty control.
makensis -V2 -WX -NOCD -INPUTCHARSET UTF8 -DDEFINES="$work/defines.nsh" "$here/Zembrik.nsi"
mv -f "$work/out.exe" "$out"
