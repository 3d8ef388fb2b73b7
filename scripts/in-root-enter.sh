#!/usr/bin/env bash
# The inside of scripts/in-root.sh, run in a mount namespace of its own:
#   in-root-enter.sh DIR TREE SETTINGS WORKDIR COMMAND [ARGS...]
# Mounts /proc, /dev, /sys, /tmp and the source tree TREE in the root DIR,
# then runs COMMAND there, in WORKDIR if the root has it (else in /), with
# only the settings of the file SETTINGS (NAME=VALUE, each ended by a NUL) in
# its environment.
set -euo pipefail
dir="$1" tree="$2" settings="$3" workdir="$4"
shift 4

mount --rbind /proc "$dir/proc" || { mount -t proc proc "$dir/proc" && mount -t binfmt_misc binfmt_misc "$dir/proc/sys/fs/binfmt_misc" 2>/dev/null || true; }
mount --rbind /dev "$dir/dev"
mount --rbind /sys "$dir/sys"
mkdir -p "$dir/tmp"
mount --bind /tmp "$dir/tmp"
mkdir -p "$dir$tree"
copied=""
if ! mount --bind "$tree" "$dir$tree" 2>/dev/null; then
  echo "in-root.sh: cannot mount $tree in the root: copying what the tests need" >&2
  copied="$(mktemp)"
  (cd "$tree" && tar -cf - --exclude=./build --exclude=./.git . &&
     find build -maxdepth 2 \( -name "*.exe" -o -name "*.dll" -o -name "*.txt" \) -print0 | xargs -0 -r tar -cf - --) |
    tar -C "$dir$tree" -xif -
fi

# The command's environment: the settings alone.
vars=()
while IFS= read -r -d '' kv; do vars+=("$kv"); done <"$settings"
rm -f "$settings"
[ -d "$dir$workdir" ] || workdir=/
(
  for v in $(compgen -e); do unset "$v" 2>/dev/null || true; done
  for kv in "${vars[@]}"; do export "$kv"; done
  exec chroot "$dir" /usr/bin/env --chdir="$workdir" "$@"
) &
child=$!
# A signal goes on to the command (scripts/in-root.sh).
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
code=0
while :; do
  wait "$child" && code=0 || code=$?
  kill -0 "$child" 2>/dev/null || break
done
if [ -n "$copied" ]; then
  # What the command wrote in the copy comes back.
  (cd "$dir$tree" && find . -type f -newer "$copied" -print0 | tar -cf - --null -T -) | tar -C "$tree" -xf -
  rm -f "$copied"
fi
exit $code
