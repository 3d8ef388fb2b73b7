#!/usr/bin/env bash
# The release's home page in Debian's Chromium (test_site.mjs, playwright-core
# and axe-core from tests/site/package-lock.json, installed by
# scripts/setup-deps.sh):
#   tests/site/test_site.sh [RELEASE]     default: build/release-test/first
# the pages of RELEASE/site, and those made from a copy of its downloads with
# an MSI package beside them, which the pages must offer too. The
# screenshots of both pages at a desktop's and a phone's width, and with the
# font size doubled, are left in build/site-test/screenshots.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
release="$(realpath "${1:-$root/build/release-test/first}")"
out="$root/build/site-test"
py=/usr/bin/python3
[ -f "$release/site/index.html" ] || { echo "test_site.sh: $release has no home page (site/index.html)" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"

# A release that has an MSI package too.
msi="$out/with-msi"
mkdir -p "$msi"
for f in "$release"/Zembrik-*-setup.exe "$release"/Zembrik-*-portable.zip; do cp "$f" "$msi/"; done
version="$(basename "$release"/Zembrik-*-setup.exe | sed 's/^Zembrik-\(.*\)-setup\.exe$/\1/')"
printf 'a stand-in for the MSI package\r\n' >"$msi/Zembrik-$version.msi"
"$py" "$root/packaging/release.py" sums "$msi"
"$py" "$root/packaging/site.py" build "$msi" "$msi/site"

cd "$root/tests/site"
node test_site.mjs "$out/screenshots" "$release" "$msi"
echo "screenshots: ${out#$root/}/screenshots/"
