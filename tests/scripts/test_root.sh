#!/usr/bin/env bash
# The scripts of the Debian 13 root (run by scripts/test.sh; they need root,
# to mount and to chroot, and so does this test).
# scripts/setup-root.sh removes only what it made itself:
# - a directory that is not one of its roots is refused and left as it was,
#   what is mounted inside it included, for DIR and for DIR.partial alike;
# - a tmpfs that a killed run left mounted in DIR.partial/proc is unmounted,
#   and the root is made.
# scripts/in-root.sh runs a command in the root from a checkout whose path
# holds a space and a quote, in the same working directory, with the
# project's settings in its environment, which no command line shows, and
# none of the others.
# Everything lives in a scratch directory whose path holds a space and a
# quote. Making a real Debian root takes minutes and the network, so a
# stand-in for debootstrap (first on PATH) makes a tiny root instead: the
# host's sh, env and grep with their libraries, and stand-ins for the few commands
# the script runs inside (dpkg-query, apt-get, locale-gen, wine64). All else is the
# script's own work.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if [ "$(id -u)" -ne 0 ]; then
  echo "the root's scripts' tests: skipped (need root to mount and chroot)"
  exit 0
fi

source "$root/scripts/setup-common.sh"
source "$root/tests/scripts/fifo.sh"
scratch="$(mktemp -d "/tmp/setup root's test.XXXXXX")"
cleanup() {
  zembrik_mount_points | while IFS= read -r m; do
    case "$m" in "$scratch"/*) umount -l "$m" 2>/dev/null || true ;; esac
  done
  rm -rf --one-file-system "$scratch"
}
trap cleanup EXIT
failures=()
fail() { failures+=("$1"); echo "FAIL: $1"; }
mounted() { zembrik_mount_points | grep -qxF "$1"; }

# The stand-in for debootstrap: debootstrap --variant=minbase SUITE TARGET ARCHIVE
bin="$scratch/bin"
mkdir -p "$bin"
cat >"$bin/debootstrap" <<'EOF'
#!/bin/sh
set -e
target="$3"
echo "$target" >>"${DEBOOTSTRAP_CALLS:-/dev/null}"
sleep "${DEBOOTSTRAP_DELAY:-0}"
mkdir -p "$target/debootstrap" "$target/proc" "$target/dev" "$target/sys" "$target/tmp" "$target/usr/lib/wine"
for f in /bin/sh /usr/bin/env /bin/grep $(ldd /bin/sh; ldd /usr/bin/env; ldd /bin/grep) ; do
  case "$f" in /*) ;; *) continue ;; esac
  cp --parents -L "$f" "$target"
done
stub() { mkdir -p "$target/${1%/*}"; printf '#!/bin/sh\n%s\n' "$2" >"$target/$1"; chmod +x "$target/$1"; }
stub usr/bin/dpkg-query 'echo "install ok installed"'
stub usr/bin/apt-get 'exit 0'
stub usr/sbin/locale-gen 'exit 0'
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

echo "== two runs side by side make one root, once"
dir="$scratch/a shared root"
: >"$scratch/calls"
DEBOOTSTRAP_CALLS="$scratch/calls" DEBOOTSTRAP_DELAY=2 setup "$dir" >"$scratch/out-1" 2>&1 & first=$!
sleep 0.5
DEBOOTSTRAP_CALLS="$scratch/calls" DEBOOTSTRAP_DELAY=2 timeout 60 bash -c 'PATH="$1:$PATH" bash "$2/scripts/setup-root.sh" trixie "$3"' \
  _ "$bin" "$root" "$dir" >"$scratch/out-2" 2>&1 || { cat "$scratch/out-2"; fail "the second run failed"; }
timeout 60 tail --pid="$first" -f /dev/null || fail "the first run did not end within 60 s"
wait "$first" || { cat "$scratch/out-1"; fail "the first run failed"; }
[ "$(wc -l <"$scratch/calls")" -eq 1 ] || fail "debootstrap ran $(wc -l <"$scratch/calls") times, not once"
[ -f "$dir/etc/zembrik-root" ] && [ ! -e "$dir.partial" ] || fail "the shared root was not made"

echo "== in-root.sh, from a checkout whose path holds a space and a quote"
dir="$scratch/a root"
tree="$scratch/the tree's copy"
mkdir -p "$tree"
cp -r "$root/scripts" "$tree/"
secret="zembrik-secret-$RANDOM$RANDOM$RANDOM"
printf '%s\n' "$secret" >"$scratch/secret"
mkfifo "$scratch/go"
(cd "$tree" && ZEMBRIK_TEST_SETTING="$secret" NOT_A_SETTING=1 bash "$tree/scripts/in-root.sh" "$dir" \
   /bin/sh -c 'read go <"$1"; pwd; exec /usr/bin/env' sh "$scratch/go" >"$scratch/inside" 2>&1) &
inside=$!
# Once the command inside waits, nothing on the way to it may show the setting.
for _ in $(seq 100); do pgrep -f '^/bin/sh -c read go' >/dev/null && break; sleep 0.2; done
pgrep -f '^/bin/sh -c read go' >/dev/null || fail "the command did not start in the root"
shown="$(grep -laF -f "$scratch/secret" /proc/[0-9]*/cmdline 2>/dev/null || true)"
[ -z "$shown" ] || fail "the setting's value is on a command line: $(tr '\0' ' ' <"${shown%%$'\n'*}" 2>/dev/null)"
# Bounded: where in-root.sh failed before its command opened the FIFO, no
# one reads it, and an open for writing would wait for ever.
fifo_send "$scratch/go" go 30 || fail "nothing in the root read the FIFO within 30 s"
for _ in $(seq 300); do kill -0 "$inside" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$inside" 2>/dev/null; then
  kill -- "$inside" 2>/dev/null || true
  fail "in-root.sh did not end within 60 s"
fi
if wait "$inside"; then
  [ "$(head -n 1 "$scratch/inside")" = "$tree" ] || fail "the command did not run in the same working directory: $(head -n 1 "$scratch/inside")"
  grep -qxF "ZEMBRIK_TEST_SETTING=$secret" "$scratch/inside" || fail "the project's setting did not reach the command"
  grep -qxF "ZEMBRIK_ROOT=$dir" "$scratch/inside" || fail "ZEMBRIK_ROOT does not name the root"
  grep -q '^NOT_A_SETTING=' "$scratch/inside" && fail "another variable reached the command"
  echo "ran in the root with the project's settings alone"
else
  cat "$scratch/inside"; fail "in-root.sh failed"
fi

echo "== in-root.sh, stopped by a signal, ends its command"
mkfifo "$scratch/never"
(cd "$tree" && bash "$tree/scripts/in-root.sh" "$dir" /bin/sh -c 'read never <"$1"' sh "$scratch/never" >/dev/null 2>&1) &
for _ in $(seq 100); do pgrep -f '^/bin/sh -c read never' >/dev/null && break; sleep 0.2; done
entered="$(pgrep -f "^bash $tree/scripts/in-root.sh" || true)"
if [ -n "$entered" ] && pgrep -f '^/bin/sh -c read never' >/dev/null; then
  kill -TERM $entered
  for _ in $(seq 50); do pgrep -f '^/bin/sh -c read never' >/dev/null || break; sleep 0.2; done
  if pgrep -f '^/bin/sh -c read never' >/dev/null; then
    fail "the command in the root still runs 10 s after in-root.sh was stopped"
    # A writer at the FIFO's other end lets it end.
    fifo_send "$scratch/never" x 5 || true
  fi
else
  fail "the command to stop did not start in the root"
fi
wait

if [ ${#failures[@]} -gt 0 ]; then
  echo "== test failures of the root's scripts"; printf '  - %s\n' "${failures[@]}"; exit 1
fi
echo "== the root's scripts' tests: all passed"
