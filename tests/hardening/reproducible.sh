#!/usr/bin/env bash
# Builds the product a second time, from scratch in another directory, and
# fails unless its exe is byte for byte the one in build/i686: no timestamp
# or build path may reach it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
first="$root/build/i686/Zembrik.exe"
again="$root/build/i686-again"
rm -rf "$again"
ZEMBRIK_BUILD_DIR="$again" bash "$root/scripts/build.sh" i686 -DZEMBRIK_E2E=OFF >/dev/null
if ! cmp "$first" "$again/Zembrik.exe"; then
  echo "two builds of Zembrik.exe differ: $first and $again/Zembrik.exe" >&2
  exit 1
fi
echo "Zembrik.exe: two clean builds are byte-identical ($(stat -c %s "$first") bytes)"
rm -rf "$again"
