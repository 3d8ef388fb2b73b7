#!/usr/bin/env bash
# Makes a release of the 32-bit product in dist/: the files of the modules
# that MODULES in packaging/release.py names, in its order, each a file of
# packaging/modules/ (its name, how it is made, its check).
#
#   release.sh                     builds the product from scratch in build/release
#   release.sh --prebuilt DIR      packs DIR/Zembrik.exe, built from this commit, instead
#   release.sh --out DIR           writes the release to DIR instead of dist/
#   release.sh [--out DIR] --publish SITE
#                                  builds nothing: copies the home page of the
#                                  release in dist/ (or DIR) into the folder SITE
#                                  (a web server's, or a checkout of the branch
#                                  a code host serves), and refuses a release
#                                  whose contact or download addresses are still
#                                  the placeholders of packaging/release.conf
#
# VERSION is the four numbers of the exe's version resource (src/res/version.h);
# it must raise the first three over the last one of packaging/released-versions,
# or be that one again (a rebuild).
# Two runs from one commit give the same bytes: times come from the commit
# (SOURCE_DATE_EPOCH), unless the release is signed. It is signed with
# Authenticode when ZEMBRIK_SIGN_PKCS12 names a PKCS#12 file
# (packaging/sign.sh tells the rest): the exe before it is packed, the
# uninstaller before the installer packs it, and the installer. The last line
# says whether the release is signed. Settings the sources do not tell (the
# winget identifier, download and release-notes addresses, licence) are in
# packaging/release.conf.
#
# The release is made in a folder of its own under build/release and moves into the output
# directory only once every file is made, signed and summed: a run that fails
# leaves the previous release as it was. Only the files a release writes are
# replaced there, by their names; an output directory that holds anything
# else is refused.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pack="$root/packaging"
py=/usr/bin/python3
source "$pack/release.conf"

prebuilt=""
publish=""
dist="$root/dist"
while [ $# -gt 0 ]; do
  case "$1" in
    --prebuilt) prebuilt="$(realpath "$2")"; shift 2 ;;
    --out) dist="$(realpath -m "$2")"; shift 2 ;;
    --publish) publish="$(realpath -m "$2")"; shift 2 ;;
    *) echo "usage: release.sh [--prebuilt DIR] [--out DIR] | [--out DIR] --publish SITE" >&2; exit 2 ;;
  esac
done

# The addresses a published release gives teachers and winget: a placeholder
# (example.invalid) is for test builds only.
placeholders() {
  local setting
  for setting in ZEMBRIK_CONTACT ZEMBRIK_INSTALLER_URL ZEMBRIK_MSI_URL ZEMBRIK_RELEASE_NOTES_URL; do
    case "${!setting}" in *example.invalid*) echo "$setting" ;; esac
  done
}

if [ -n "$publish" ]; then
  [ -f "$dist/site/index.html" ] || { echo "release.sh: $dist holds no release's home page (site/index.html)" >&2; exit 1; }
  # What the release was made with, as its pages and manifests say it.
  if found="$(grep -rl 'example\.invalid' "$dist/site" "$dist/winget" 2>/dev/null)"; then
    echo "release.sh: not publishing $dist: it still gives placeholder addresses (example.invalid) in:" >&2
    while IFS= read -r f; do echo "  ${f#"$dist"/}"; done <<<"$found" >&2
    echo "set ZEMBRIK_CONTACT and the download addresses (packaging/release.conf) and make the release again" >&2
    exit 1
  fi
  mkdir -p "$publish"
  cp -R "$dist/site/." "$publish/"
  echo "== published the home page of $dist into $publish"
  exit 0
fi

# Paths in the signing settings are the caller's, taken from where the
# command was started.
for setting in ZEMBRIK_SIGN_PKCS12 ZEMBRIK_SIGN_PASSWORD_FILE; do
  if [ -n "${!setting:-}" ]; then export "$setting=$(realpath -m -- "${!setting}")"; fi
done

# What a release writes in its output directory, by name: the files and
# directories of the release's modules (packaging/release.py).
mapfile -t owned < <("$py" "$pack/release.py" owned)
release_path() {
  local entry
  for entry in "${owned[@]}"; do
    # shellcheck disable=SC2254 # the module's name pattern, a glob
    case "$1" in
      ${entry#? })
        [ ! -L "$2/$1" ] || continue
        if [ "${entry%% *}" = d ]; then [ -d "$2/$1" ] && return 0; else [ -f "$2/$1" ] && return 0; fi ;;
    esac
  done
  return 1
}
# Refuses an output path that is not a directory, or a directory holding
# anything a release does not write.
check_out() {
  local p foreign=()
  if [ -e "$dist" ] && [ ! -d "$dist" ]; then
    echo "release.sh: $dist is not a directory: not writing a release there" >&2; exit 1
  fi
  [ -d "$dist" ] || return 0
  while IFS= read -r -d '' p; do
    p="${p#./}"
    release_path "$p" "$dist" || foreign+=("$p")
  done < <(cd "$dist" && find . -mindepth 1 -print0)
  if [ ${#foreign[@]} -gt 0 ]; then
    echo "release.sh: $dist holds what no release writes; leaving it as it is:" >&2
    printf '  %s\n' "${foreign[@]}" >&2
    exit 1
  fi
}
check_out

command -v makensis >/dev/null || { echo "release.sh: makensis is missing (bash scripts/setup-deps.sh installs it)" >&2; exit 1; }
if [ -n "${ZEMBRIK_SIGN_PKCS12:-}" ] && ! command -v osslsigncode >/dev/null; then
  echo "release.sh: osslsigncode is missing (bash scripts/setup-deps.sh installs it)" >&2; exit 1
fi

cd "$root"
commit="$(git rev-parse --short HEAD)"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
fi
export SOURCE_DATE_EPOCH
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "note: the working tree has uncommitted changes: this release is not commit $commit" >&2
fi

work="$root/build/release"
mkdir -p "$work"
# A build in use is never deleted: a run given it as --prebuilt holds a
# shared lock on it for its whole run, and a run from scratch replaces
# build/release/i686 only under the exclusive one, then keeps a shared one.
if [ -n "$prebuilt" ]; then
  build="$prebuilt"
  exec 6>"$build.lock"
  flock -s 6
else
  echo "== building the product from scratch in build/release/i686"
  build="$work/i686"
  exec 6>"$build.lock"
  flock 6
  rm -rf "$build"
  ZEMBRIK_BUILD_DIR="$build" bash "$root/scripts/build.sh" i686 -DZEMBRIK_E2E=OFF -DZEMBRIK_PROBE=OFF >/dev/null
  flock -s 6
fi
exe="$build/Zembrik.exe"
[ -f "$exe" ] || { echo "release.sh: no $exe" >&2; exit 1; }
if ! report="$("$py" "$root/tests/hardening/check_pe.py" "$exe")"; then
  echo "$report" >&2; echo "release.sh: the exe is not fit to ship" >&2; exit 1
fi

version="$("$py" "$pack/release.py" version "$exe")"
# Newer than the last released version by Windows Installer's comparison, or that one again.
"$py" "$pack/release.py" check-version "$version"
publisher="$("$py" "$pack/release.py" publisher "$root/src/ufZembrik.dfm")"
zlib_h="$(sed -n 's/^ZLIB_INCLUDE_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")/zlib.h"
licence=()
for f in LICENSE LICENSE.txt LICENSE.md COPYING; do
  if [ -f "$root/$f" ]; then licence=("$root/$f"); break; fi
done
echo "== Zembrik $version by $publisher, from commit $commit ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"

# Each run stages in a folder of its own.
stage="$(mktemp -d "$work/stage.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
# The release as it is made, moved to the output directory once complete.
made="$stage/release"
mkdir -p "$made"
cp "$exe" "$stage/Zembrik.exe"
bash "$pack/sign.sh" "$stage/Zembrik.exe"
for readme in README.txt README.zh-TW.txt; do
  "$py" "$pack/release.py" text "$pack/$readme" "$stage/$readme" VERSION="$version" PUBLISHER="$publisher" \
    CONTACT="$ZEMBRIK_CONTACT"
done
"$py" "$pack/release.py" notices "$stage/NOTICES.txt" "$zlib_h" "${licence[@]}"

# Every file of the release, module by module (packaging/release.py).
"$py" "$pack/release.py" make "$stage" "$made" version="$version" publisher="$publisher" \
  winget_id="$ZEMBRIK_WINGET_ID" installer_url="$ZEMBRIK_INSTALLER_URL" msi_url="$ZEMBRIK_MSI_URL" \
  release_notes_url="$ZEMBRIK_RELEASE_NOTES_URL" license="$ZEMBRIK_LICENSE" contact="$ZEMBRIK_CONTACT" \
  build="$build"
(cd "$made" && sha256sum --quiet -c SHA256SUMS)

# Complete: the previous release's files make way for this one's.
check_out
mkdir -p "$dist"
(cd "$dist" && find . -mindepth 1 -depth -print0) | while IFS= read -r -d '' p; do
  p="${p#./}"
  if [ -d "$dist/$p" ]; then rmdir "$dist/$p"; else rm -f "$dist/$p"; fi
done
for p in "$made"/*; do mv "$p" "$dist/"; done
rmdir "$made"

echo "== ${dist#$root/}/"
(cd "$dist" && find . -type f | sort | sed 's|^\./||' | while read -r f; do printf '%9d  %s\n' "$(stat -c %s "$f")" "$f"; done)
(cd "$dist" && sha256sum --quiet -c SHA256SUMS)
for setting in $(placeholders); do
  echo "note: $setting is a placeholder (example.invalid): a release for tests only, which release.sh --publish refuses (packaging/release.conf)"
done
if [ -n "${ZEMBRIK_SIGN_PKCS12:-}" ]; then
  echo "Signed with Authenticode (SHA-256) by the certificate in $ZEMBRIK_SIGN_PKCS12: Zembrik.exe, the uninstaller, the installer and the per-machine package."
else
  echo "UNSIGNED release: no code-signing certificate was given (ZEMBRIK_SIGN_PKCS12), so Windows will name no publisher for these files."
fi
