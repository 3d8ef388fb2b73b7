#!/usr/bin/env bash
# The release's home page in Debian's Chromium (test_site.mjs, playwright-core
# and axe-core from tests/site/package-lock.json, installed by
# scripts/setup-deps.sh):
#   tests/site/test_site.sh [RELEASE]     default: build/release-test/first
# the pages of RELEASE/site, and those made from a copy of its downloads
# without the MSI package, which the pages must then not offer. The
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

# The same release without its MSI package (a release may have none), whose
# pages must offer the rest and no MSI: its downloads and its manifests, and
# its pages made by site.py with the release's own facts.
lone="$out/without-msi"
mkdir -p "$lone"
cp "$release"/Zembrik-*-setup.exe "$release"/Zembrik-*-portable.zip "$lone/"
cp -r "$release/winget" "$lone/"
"$py" "$root/packaging/release.py" sums "$lone"
"$py" "$root/packaging/site.py" build "$lone" "$lone/site" --facts "$release/site"

cd "$root/tests/site"
node test_site.mjs "$out/screenshots" "$release" "$lone"
echo "screenshots: ${out#$root/}/screenshots/"
