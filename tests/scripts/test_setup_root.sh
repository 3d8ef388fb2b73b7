#!/usr/bin/env bash
# scripts/setup-root.sh removes only what it made itself (run by
# scripts/test.sh; needs root, as the script does, to mount and to chroot).
# - a directory that is not one of its roots is refused and left as it was,
#   what is mounted inside it included, for DIR and for DIR.partial alike;
# - a tmpfs that a killed run left mounted in DIR.partial/proc is unmounted,
#   and the root is made.
# Everything lives in a scratch directory whose path holds a space and a
# quote. Making a real Debian root takes minutes and the network, so a
# stand-in for debootstrap (first on PATH) makes a tiny root instead: the
# host's sh and env with their libraries, and stand-ins for the few commands
# the script runs inside (dpkg-query, apt-get, wine64). All else is the
# script's own work.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if [ "$(id -u)" -ne 0 ]; then
  echo "setup-root.sh tests: skipped (need root to mount and chroot)"
  exit 0
fi

scratch="$(mktemp -d "/tmp/setup root's test.XXXXXX")"
cleanup() {
  findmnt -rn -o TARGET | while IFS= read -r m; do
    m="$(printf '%b' "$m")"
    case "$m" in "$scratch"/*) umount -l "$m" 2>/dev/null || true ;; esac
  done
  rm -rf --one-file-system "$scratch"
}
trap cleanup EXIT
failures=()
fail() { failures+=("$1"); echo "FAIL: $1"; }
mounted() { findmnt -rn -o TARGET | while IFS= read -r m; do printf '%b\n' "$m"; done | grep -qxF "$1"; }

# The stand-in for debootstrap: debootstrap --variant=minbase SUITE TARGET ARCHIVE
bin="$scratch/bin"
mkdir -p "$bin"
cat >"$bin/debootstrap" <<'EOF'
#!/bin/sh
set -e
target="$3"
mkdir -p "$target/debootstrap" "$target/proc" "$target/dev" "$target/usr/lib/wine"
for f in /bin/sh /usr/bin/env $(ldd /bin/sh; ldd /usr/bin/env) ; do
  case "$f" in /*) ;; *) continue ;; esac
  cp --parents -L "$f" "$target"
done
stub() { mkdir -p "$target/${1%/*}"; printf '#!/bin/sh\n%s\n' "$2" >"$target/$1"; chmod +x "$target/$1"; }
stub usr/bin/dpkg-query 'echo "install ok installed"'
stub usr/bin/apt-get 'exit 0'
stub usr/lib/wine/wine64 'echo wine-10.0'
rmdir "$target/debootstrap"
EOF
chmod +x "$bin/debootstrap"
setup() { PATH="$bin:$PATH" bash "$root/scripts/setup-root.sh" trixie "$@"; }

echo "== directories that are not its roots are refused and left as they were"
for case in dir partial; do
  dir="$scratch/$case root"
  theirs="$dir"; [ "$case" = partial ] && theirs="$dir.partial"
  mkdir -p "$theirs/mnt"
  echo "someone's notes" >"$theirs/notes.txt"
  mount -t tmpfs scratch "$theirs/mnt"
  if setup "$dir" >"$scratch/out" 2>&1; then
    fail "$case: a directory holding a file of its own was not refused"
  fi
  grep -q "not a root that this script made" "$scratch/out" || { cat "$scratch/out"; fail "$case: no clear refusal"; }
  [ "$(cat "$theirs/notes.txt" 2>/dev/null)" = "someone's notes" ] || fail "$case: the directory's own file is gone"
  mounted "$theirs/mnt" || fail "$case: what was mounted in the directory was unmounted"
  umount "$theirs/mnt"
done

echo "== a killed run's mount in DIR.partial is unmounted and the root is made"
dir="$scratch/a root"
mkdir -p "$dir.partial/debootstrap" "$dir.partial/proc"
mount -t tmpfs killed "$dir.partial/proc"
if setup "$dir" >"$scratch/out" 2>&1; then
  mounted "$dir.partial/proc" && fail "the tmpfs in DIR.partial/proc is still mounted"
  [ ! -e "$dir.partial" ] || fail "DIR.partial is still there"
  case "$(cat "$dir/etc/zembrik-root" 2>/dev/null)" in
    "2 trixie "*) echo "made, with its stamp" ;;
    *) fail "the root has no complete stamp" ;;
  esac
else
  cat "$scratch/out"; fail "setup-root.sh did not make the root after a killed run"
fi
# Made once, it is left alone.
setup "$dir" >"$scratch/out" 2>&1 && [ ! -s "$scratch/out" ] || { cat "$scratch/out"; fail "a complete root was not left alone"; }

echo "== an empty directory, and a root whose base system never finished, are made (again)"
for case in empty unfinished; do
  dir="$scratch/$case root"
  mkdir -p "$dir"
  [ "$case" = unfinished ] && mkdir -p "$dir/debootstrap" && echo partly >"$dir/partly"
  if setup "$dir" >"$scratch/out" 2>&1 && [ -f "$dir/etc/zembrik-root" ] && [ ! -e "$dir/partly" ]; then
    echo "$case: made"
  else
    cat "$scratch/out"; fail "$case: not made"
  fi
done

if [ ${#failures[@]} -gt 0 ]; then
  echo "== setup-root.sh test failures"; printf '  - %s\n' "${failures[@]}"; exit 1
fi
echo "== setup-root.sh tests: all passed"
