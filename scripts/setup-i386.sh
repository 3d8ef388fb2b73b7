#!/usr/bin/env bash
# Lets this machine run 32-bit x86 Linux programs, as Wine's 32-bit loader is,
# so that Wine can run the 32-bit Zembrik.exe. The ways, in order:
#   native   the kernel runs them: nothing to do;
#   binfmt   Debian's user-mode emulator qemu-i386, registered with the kernel's
#            binfmt_misc (flag F) so that it runs every 32-bit program, also
#            one that Wine starts for a Windows program's CreateProcess;
#            needs root and a binfmt_misc that can be mounted;
#   hostside without binfmt_misc the emulator still starts a 32-bit Wine from
#            the shell (WINELOADERNOEXEC=1), but Windows programs cannot start
#            32-bit ones: scripts/wine-env.sh then falls back to the x86_64 build.
# qemu older than 8.1 ignores MAP_FIXED_NOREPLACE, and Wine's 32-bit start-up
# then searches the address space page by page for minutes; where the
# release's own qemu is that old (Debian 12 has 7.2), the newer one comes from
# the release's backports suite of the same archive.
# Idempotent; prints only what it does.
set -euo pipefail

loader=/usr/lib/wine/wine
binfmt=/proc/sys/fs/binfmt_misc
entry="$binfmt/qemu-i386"
minimum_qemu="1:8.1"

runs32() { "$loader" --version >/dev/null 2>&1; }

interpreter() {
  for q in /usr/bin/qemu-i386 /usr/bin/qemu-i386-static; do
    [ -x "$q" ] && { echo "$q"; return; }
  done
}

# What the registration was made with; flag F keeps the binary that was
# opened then, so a later upgrade needs a new registration.
stamp=/run/zembrik-qemu-i386.registered
identity() { stat -L -c '%i %Y' "$(interpreter)" 2>/dev/null || true; }

qemu_recent() {
  local v
  v="$(dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null || true)"
  [ -n "$v" ] && dpkg --compare-versions "$v" ge "$minimum_qemu"
}

if [ -e "$entry" ] && grep -qx enabled "$entry" && qemu_recent && [ "$(cat "$stamp" 2>/dev/null)" = "$(identity)" ] &&
  runs32; then
  exit 0
fi
if [ ! -e "$entry" ] && runs32; then exit 0; fi   # the kernel runs them itself

if [ "$(id -u)" -ne 0 ]; then
  echo "note: 32-bit programs do not run here, and only root can register an emulator for them" >&2
  exit 0
fi

if ! qemu_recent; then
  export DEBIAN_FRONTEND=noninteractive
  candidate="$(apt-cache policy qemu-user-static | awk '/Candidate:/ {print $2}')"
  if [ -z "$candidate" ] || [ "$candidate" = "(none)" ] || dpkg --compare-versions "$candidate" lt "$minimum_qemu"; then
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    # The archive that this machine already uses for its release.
    archive="$(apt-cache policy | awk -v s=" $codename/main" 'index($0, s) && $2 ~ /^https?:/ {print $2; exit}')"
    if [ -z "$archive" ]; then
      echo "note: no archive for $codename found in apt's sources: cannot add $codename-backports" >&2
      exit 0
    fi
    list="/etc/apt/sources.list.d/zembrik-$codename-backports.list"
    if [ ! -f "$list" ]; then
      echo "Adding $codename-backports (for qemu-user-static ≥ ${minimum_qemu#1:}) from $archive"
      echo "deb $archive $codename-backports main" >"$list"
    fi
    apt-get update -qq
    echo "Installing qemu-user-static from $codename-backports"
    apt-get install -y -qq --no-install-recommends -t "$codename-backports" qemu-user-static >/dev/null
  else
    echo "Installing qemu-user-static"
    apt-get install -y -qq --no-install-recommends qemu-user-static >/dev/null
  fi
fi

if [ ! -e "$binfmt/register" ]; then
  if ! mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null; then
    echo "note: binfmt_misc cannot be mounted here: 32-bit programs run only when started from the shell" >&2
    exit 0
  fi
fi

qemu="$(interpreter)"
[ -e "$entry" ] && echo -1 >"$entry"
echo "Registering $qemu for 32-bit x86 programs (binfmt_misc)"
printf '%s' ":qemu-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$qemu:F" \
  >"$binfmt/register"
identity >"$stamp"
if ! runs32; then
  echo "note: Wine's 32-bit loader still does not start through $qemu" >&2
fi
