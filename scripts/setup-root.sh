#!/usr/bin/env bash
# Makes (once) a root file system of another Debian release that holds
# another generation of Wine, and mends one that is broken:
#   setup-root.sh SUITE DIR      (for example: setup-root.sh trixie DIR)
# The root holds Wine (64-bit, with its 32-bit half), Xvfb, the fonts the
# prefixes use and what the bell listener needs to build; scripts/in-root.sh
# runs commands in it. The build tree stays on this machine: the root only
# runs Wine on the programs built here.
#
# The packages come from the archive that this machine's apt already uses.
# Idempotent: a root whose packages are all installed and whose Wine starts is
# left alone; a half-made one is completed, one that cannot be is made again.
set -euo pipefail
suite="${1:?usage: setup-root.sh SUITE DIR}"
dir="$(realpath -m "${2:?usage: setup-root.sh SUITE DIR}")"

PKGS=(
  wine wine32:i386 wine64 fonts-wine
  xvfb xauth x11-xkb-utils x11-utils imagemagick file
  fonts-wqy-microhei fonts-dejavu-core fonts-liberation
  gcc libc6-dev libx11-dev libxdamage-dev
  locales
)
# LOCALES, the locales the prefixes' Windows may be set to, and
# zembrik_mount_points.
source "$(dirname "${BASH_SOURCE[0]}")/setup-common.sh"
# The root's stamp: written before its base system is made, so that a root
# this script began can be told from any other directory, and holding the
# recipe once the root is complete.
stamp="$dir/etc/zembrik-root"
# What the root is made with; another recipe mends it.
wanted="2 $suite ${PKGS[*]} ${LOCALES[*]}"

# A command in the root, with /proc and /dev mounted in a mount namespace of
# its own, so that nothing stays mounted after it.
in_root() {
  unshare --mount --propagation private /bin/sh -c '
    d="$1"; shift
    mount -t proc proc "$d/proc" && mount --rbind /dev "$d/dev" || exit 1
    exec chroot "$d" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
      DEBIAN_FRONTEND=noninteractive "$@"' _ "$dir" "$@"
}
installed() {
  local p
  for p in "${PKGS[@]}"; do
    in_root dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" || return 1
  done
}
wine_starts() { in_root /usr/lib/wine/wine64 --version >/dev/null 2>&1; }

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && wine_starts; then exit 0; fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup-root.sh: only root can make the $suite root in $dir" >&2; exit 1
fi
command -v debootstrap >/dev/null || { echo "setup-root.sh: debootstrap is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }

# One run at a time makes or mends a root: two would each debootstrap into
# DIR.partial and delete the other's work. Whoever waited finds it made.
mkdir -p "$(dirname "$dir")"
exec 8>"$dir.lock"
if ! flock -w "${ZEMBRIK_ROOT_LOCK_WAIT:-3600}" 8; then
  echo "setup-root.sh: another run still holds $dir.lock" >&2; exit 1
fi
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && wine_starts; then exit 0; fi

# Whether D is a root that this script made, or began to make: its stamp,
# debootstrap's own marker (the debootstrap/ directory, there until the base
# system is complete), or nothing in it at all. Nothing else is ever removed.
ours() {
  [ -f "$1/etc/zembrik-root" ] || [ -d "$1/debootstrap" ] || { [ -d "$1" ] && [ -z "$(ls -A "$1")" ]; }
}
refuse() {
  echo "setup-root.sh: $1 is not a root that this script made (no etc/zembrik-root, no debootstrap/, not empty): leaving it as it is. Remove it yourself or name another directory." >&2
  exit 1
}
# The mount points inside D, deepest first.
mounts_inside() {
  local m
  zembrik_mount_points | while IFS= read -r m; do
    case "$m" in "$1"/*) printf '%s\n' "$m" ;; esac
  done | sort -r
}
# What an earlier run that was killed may have left mounted inside one of our
# roots: debootstrap mounts /proc and /sys in its target while it works
# (scripts/in-root.sh mounts only in a namespace of its own, which ends with it).
unmount_inside() {
  local m
  mounts_inside "$1" | while IFS= read -r m; do
    umount -l "$m" 2>/dev/null || true
  done
  if [ -n "$(mounts_inside "$1")" ]; then
    echo "setup-root.sh: something is still mounted in $1:" >&2
    mounts_inside "$1" | sed 's/^/  /' >&2
    exit 1
  fi
}
# Removes D if it is ours (and refuses if it is not).
remove_ours() {
  [ -e "$1" ] || return 0
  ours "$1" || refuse "$1"
  unmount_inside "$1"
  rm -rf --one-file-system "$1"
}

# A directory that is not ours is left alone, whatever it holds: refused
# before anything else is done.
for d in "$dir" "$dir.partial"; do
  if [ -e "$d" ] && ! ours "$d"; then refuse "$d"; fi
done

codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
# The archive that this machine already uses for its own release.
archive="$(apt-cache policy | awk -v s=" $codename/main" 'index($0, s) && $2 ~ /^https?:/ {print $2; exit}')"
if [ -z "$archive" ]; then
  echo "setup-root.sh: no archive for $codename found in apt's sources" >&2; exit 1
fi

if [ -e "$dir" ]; then
  unmount_inside "$dir"
  # A root whose base system never finished cannot be mended: it is made again.
  if [ -d "$dir/debootstrap" ] || [ ! -x "$dir/usr/bin/apt-get" ]; then
    echo "The $suite root in $dir is incomplete: making it again"
    remove_ours "$dir"
  fi
fi
if [ ! -e "$dir" ]; then
  echo "Making a Debian $suite root in $dir from $archive"
  mkdir -p "$(dirname "$dir")"
  partial="$dir.partial"
  remove_ours "$partial"
  mkdir -p "$partial/etc"
  echo "incomplete" >"$partial/etc/zembrik-root"
  log="$(mktemp --suffix=.debootstrap.log)"
  if ! debootstrap --variant=minbase "$suite" "$partial" "$archive" >"$log" 2>&1; then
    tail -n 20 "$log" >&2; rm -f "$log"
    unmount_inside "$partial"
    echo "setup-root.sh: debootstrap failed" >&2; exit 1
  fi
  rm -f "$log"
  mv "$partial" "$dir"
fi

if ! installed; then
  echo "Installing Wine and Xvfb in the $suite root"
  in_root dpkg --add-architecture i386
  in_root dpkg --configure -a >/dev/null 2>&1 || true
  in_root apt-get update -qq
  # apt's sandbox user cannot always reach the root's files: it runs as root.
  in_root apt-get -o APT::Sandbox::User=root install -y -qq --no-install-recommends "${PKGS[@]}" >/dev/null
  in_root apt-get clean
fi
# Wine 10 gives every prefix the Tahoma of its data directory, which Wine 8
# never did: the prefixes choose for themselves whether they have Tahoma
# (scripts/wine-prefix.sh links it into those that do), so it is kept aside.
for f in tahoma.ttf tahomabd.ttf; do
  if [ -f "$dir/usr/share/wine/fonts/$f" ]; then
    mkdir -p "$dir/usr/share/wine/fonts-aside"
    in_root dpkg-divert --quiet --local --rename --divert "/usr/share/wine/fonts-aside/$f" --add "/usr/share/wine/fonts/$f"
  fi
done
for l in "${LOCALES[@]}"; do
  in_root /bin/sh -c 'grep -qx "$1 UTF-8" /etc/locale.gen || echo "$1 UTF-8" >>/etc/locale.gen' _ "$l"
done
in_root locale-gen >/dev/null
if ! wine_starts; then
  echo "setup-root.sh: Wine does not start in the $suite root" >&2; exit 1
fi
echo "$wanted" >"$stamp"
