#!/usr/bin/env bash
# Runs a command inside a root made by scripts/setup-root.sh:
#   in-root.sh DIR COMMAND [ARGS...]
# The command sees, at the same paths as here:
#   /proc   with binfmt_misc in it, so the route to 32-bit programs is the same
#           as here (a registration with flag F keeps the emulator open, so it
#           works in the root without an emulator of its own)
#   /dev and /sys (where Wine learns the processors)
#   /tmp    where the X servers keep their sockets and their lock files, so a
#           virtual display started inside picks a number that no server here
#           uses, and a display started here can be reached from inside
#   this source tree with its builds
# All mounts are made in a mount namespace of the command's own, so none of
# them outlives it. Where the source tree cannot be mounted, what the
# commands need (the scripts, sources and the Windows builds) is copied into
# the root instead, and what the command wrote there is copied back.
#
# The command runs with the root's own home and caches (its Wine prefixes are
# kept there), the settings of the environment that name this project
# (ZEMBRIK_*), and DISPLAY, TERM and WINEDEBUG; ZEMBRIK_ROOT tells the scripts
# that they run inside.
set -euo pipefail
dir="$(realpath "${1:?usage: in-root.sh DIR COMMAND...}")"; shift
tree="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ "$(id -u)" -ne 0 ]; then
  echo "in-root.sh: only root can enter the root in $dir" >&2; exit 1
fi

# The settings go to the command through a file that only root can read,
# never on a command line (which ps shows to everyone).
settings="$(umask 077 && mktemp --suffix=.zembrik-root-settings)"
trap 'rm -f "$settings"' EXIT
vars=(PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "ZEMBRIK_ROOT=$dir")
for v in DISPLAY TERM WINEDEBUG WINEDLLOVERRIDES $(compgen -e | grep '^ZEMBRIK_' || true); do
  # The route to 32-bit programs is found again inside.
  case "$v" in ZEMBRIK_ROOT|ZEMBRIK_I386_ROUTE) continue ;; esac
  [ -n "${!v+x}" ] && vars+=("$v=${!v}")
done
printf '%s\0' "${vars[@]}" >"$settings"

# A signal to this script goes on to the command (as TERM: a command in the
# background ignores INT), which ends as it would here.
unshare --mount --propagation private /bin/bash "$tree/scripts/in-root-enter.sh" "$dir" "$tree" "$settings" "$PWD" "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
code=0
while :; do
  wait "$child" && code=0 || code=$?
  kill -0 "$child" 2>/dev/null || break
done
exit $code
