#!/usr/bin/env bash
# Finishes a Windows executable that the release made, in place: the PE
# header's time stamp set to SOURCE_DATE_EPOCH, then signed when
# packaging/sign.sh has a certificate. makensis runs it on the uninstaller
# before packing it and on the installer once made (packaging/make-installer.sh).
#   finish-pe.sh FILE
set -euo pipefail
file="${1:?usage: finish-pe.sh FILE}"
here="$(dirname "$(realpath "${BASH_SOURCE[0]}")")"
/usr/bin/python3 "$here/release.py" pin-stamp "$file"
bash "$here/sign.sh" "$file"
