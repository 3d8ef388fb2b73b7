# Sourced by the other scripts: how this machine runs the 32-bit program, the
# Wine loader to use, and the build whose program runs.
#
# Wine runs a 32-bit program through its 32-bit loader, a 32-bit Linux
# program. ZEMBRIK_I386_ROUTE says how that loader runs here
# (scripts/setup-i386.sh makes it possible where it can):
#   native    the kernel runs 32-bit programs
#   binfmt    the emulator qemu-i386, registered with binfmt_misc
#   hostside  the emulator only when started from the shell: a Windows program
#             cannot start a 32-bit one, so nothing under test can
#   none      no way at all
# With native or binfmt the program under test is the 32-bit product
# (ZEMBRIK_ARCH=i686). Otherwise the x86_64 build of the same sources stands
# in for it, and the scripts say so. ZEMBRIK_ARCH=i686|x86_64 overrides.
#
# Wine itself always runs with its 64-bit loader, in 64-bit prefixes that
# hold the 32-bit half as well: test drivers and tools run at full speed, and
# only the program under test runs as a 32-bit process.

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine's menu builder stays off, whatever the caller's overrides: it would
# mirror every shortcut and file type of a prefix into the home's desktop
# menus (~/.local/share/applications, ~/.config/menus). The shortcuts inside
# the prefix, such as the installer's Start menu entry, are made as ever.
case ";$WINEDLLOVERRIDES;" in
  *";winemenubuilder.exe=d;"*) ;;
  *) WINEDLLOVERRIDES+=";winemenubuilder.exe=d" ;;
esac

zembrik_i386_route() {
  local entry=/proc/sys/fs/binfmt_misc/qemu-i386
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    if [ -e "$entry" ] && grep -qx enabled "$entry"; then echo binfmt; else echo native; fi
  elif command -v qemu-i386 >/dev/null && WINELOADERNOEXEC=1 qemu-i386 /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo hostside
  else
    echo none
  fi
}

if [ -z "${ZEMBRIK_I386_ROUTE:-}" ]; then
  ZEMBRIK_I386_ROUTE="$(zembrik_i386_route)"
fi
export ZEMBRIK_I386_ROUTE
if [ -z "${ZEMBRIK_ARCH:-}" ]; then
  case "$ZEMBRIK_I386_ROUTE" in
    native|binfmt) ZEMBRIK_ARCH=i686 ;;
    *) ZEMBRIK_ARCH=x86_64 ;;
  esac
fi
export ZEMBRIK_ARCH

zembrik_route_note() {
  echo "Wine: $("$WINE" --version 2>/dev/null || echo 'does not start')${ZEMBRIK_ROOT:+, in the root $ZEMBRIK_ROOT}"
  case "$ZEMBRIK_I386_ROUTE" in
    native) echo "32-bit programs: the kernel runs them" ;;
    binfmt)
      local entry=/proc/sys/fs/binfmt_misc/qemu-i386 opened=""
      # Flag F: the kernel opened the emulator when it was registered, so it
      # serves inside a root that has none of its own.
      if [ -n "${ZEMBRIK_ROOT:-}" ] && grep -q '^flags:.*F' "$entry"; then opened=" (outside the root, kept open by flag F)"; fi
      echo "32-bit programs: run by $(awk '/^interpreter/ {print $2}' "$entry")$opened through binfmt_misc" ;;
    hostside) echo "32-bit programs: only from the shell through qemu-i386 (no binfmt_misc), so Windows programs cannot start them" ;;
    none) echo "32-bit programs: NO WAY TO RUN THEM on this machine" ;;
  esac
  if [ "$ZEMBRIK_ARCH" = i686 ]; then
    echo "program under test: the 32-bit product, build/i686/Zembrik.exe"
  else
    echo "program under test: the x86_64 build of the same sources (NOT the 32-bit product)"
  fi
}

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver
export WINEARCH=win64
export WINE WINESERVER

# The generation of Wine the scripts use: ZEMBRIK_WINE=8 (Debian 12's Wine 8,
# the default) or 10 (Debian 13's Wine 10). One that this machine does not
# have runs in a root of its Debian release (scripts/setup-root.sh), kept in
# the cache, which scripts/in-root.sh enters.
ZEMBRIK_WINE="${ZEMBRIK_WINE:-8}"
export ZEMBRIK_WINE

# The Chinese profile's user name in the end-to-end prefixes that have one:
# "teacher one". (The release's prefixes take theirs from the installer's
# language tables.)
zembrik_zh_user="教師一"

# zembrik_release_prefixes [LANGUAGE]: the prefixes in which the release's
# tests install (of LANGUAGE only, when given), as the installer's language
# tables give them (tests/release/languages.py): "LANGUAGE LOCALE USER" lines,
# "-" for an empty locale or user.
zembrik_release_prefixes() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../tests/release/languages.py" prefixes "$@"
}

# zembrik_release_prefix LANGUAGE [LOCALE]: makes (once) the prefix of the
# release's tests in which the installer speaks LANGUAGE, the one of that
# locale ("-" for the caller's own) or else the language's first, with its
# display language and profile; prints its path.
zembrik_release_prefix() {
  local cache="${XDG_CACHE_HOME:-$HOME/.cache}/zembrik" script dir options=(plain --undecorated --edit-han)
  local locale="" user="" found=""
  script="$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh"
  mkdir -p "$cache" || return 1
  while read -r _ locale user; do
    if [ -z "${2:-}" ] || [ "$locale" = "$2" ]; then found=yes; break; fi
  done < <(zembrik_release_prefixes "$1")
  if [ -z "$found" ]; then
    echo "zembrik_release_prefix: no prefix of $1${2:+ of locale $2} in tests/release/lang" >&2
    return 1
  fi
  dir="$cache/wine-release-x86_64"
  if [ "$locale" != - ]; then dir="$cache/wine-release-$locale-x86_64"; options+=(--locale "$locale"); fi
  [ "$user" = - ] || options+=(--user "$user")
  # Made in the caller's own locale and user, whatever prefix the caller
  # used last (zembrik_use_prefix exports that prefix's): a prefix that names
  # neither takes them from its environment.
  (zembrik_caller_env; bash "$script" "$dir" "${options[@]}") >&2 && echo "$dir"
}

# zembrik_use_prefix PREFIX: Wine runs in PREFIX from here on, in the
# environment the prefix was made for: its locale (LANG, LC_ALL) and its
# user (USER), which scripts/wine-prefix.sh records in PREFIX/.zembrik-env;
# a prefix without them gets the caller's own.
zembrik_caller_identity="LANG=${LANG-} LC_ALL=${LC_ALL-} USER=${USER-}"
zembrik_caller_env() {
  local v
  for v in $zembrik_caller_identity; do
    if [ -n "${v#*=}" ]; then export "$v"; else unset "${v%%=*}"; fi
  done
}
zembrik_use_prefix() {
  export WINEPREFIX="$1"
  zembrik_caller_env
  if [ -f "$1/.zembrik-env" ]; then source "$1/.zembrik-env"; fi
}

# The identity a prefix was made for, as values (LANG, LC_ALL, USER, one a
# line), whatever locale wrote its .zembrik-env; and the one that
# wine-prefix.sh makes for LOCALE (zh_TW.UTF-8, or empty) and USER.
zembrik_prefix_identity() {
  (
    unset LANG LC_ALL USER
    if [ -f "$1/.zembrik-env" ]; then source "$1/.zembrik-env"; fi
    printf '%s\n' "LANG=${LANG-}" "LC_ALL=${LC_ALL-}" "USER=${USER-}"
  )
}
zembrik_identity_values() { printf '%s\n' "LANG=$1" "LC_ALL=$1" "USER=$2"; }

# zembrik_copy_prefix FROM TO: a new prefix TO that starts as FROM, made
# by wineboot. The Windows folders that wineboot fills and nothing writes
# again (system32, syswow64 and winsxs: 1.2 GB of a prefix's 1.3) are hard
# links to FROM's files; all the rest (the registry files, which Wine's
# server rewrites, the profiles, Program Files, win.ini) is TO's own copy, 30
# MB. A test that adds or removes files there changes only its own prefix;
# none writes into a system file. Where no link can be made (FROM on another
# file system) the folder is copied. A linked copy says so in
# TO/.zembrik-linked, with the version of Wine that made FROM (FROM's
# .zembrik-bare or .zembrik-linked), so that it is made again, never booted
# in place, when that changes.
zembrik_shared_prefix_dirs=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs)
zembrik_copy_prefix() {
  local from="$1" to="$2" d excludes=()
  rm -rf --one-file-system "$to"
  mkdir -p "$to"
  for d in "${zembrik_shared_prefix_dirs[@]}"; do excludes+=(--exclude="./$d"); done
  (cd "$from" && tar -c "${excludes[@]}" .) | (cd "$to" && tar -x) || return 1
  for d in "${zembrik_shared_prefix_dirs[@]}"; do
    [ -d "$from/$d" ] || continue
    cp -al "$from/$d" "$to/$d" 2>/dev/null || { rm -rf "${to:?}/$d"; cp -a "$from/$d" "$to/$d"; } || return 1
  done
  # The version of Wine whose wineboot made the shared files.
  local made=""
  for d in "$from/.zembrik-bare" "$from/.zembrik-linked"; do
    [ -f "$d" ] && { made="$(head -n 1 "$d")"; break; }
  done
  printf '%s\n' "$made" >"$to/.zembrik-linked"
}

# zembrik_share_with_siblings BARE: the bare prefixes beside BARE, made by
# the same Wine for other locales and users, hold the same system files,
# byte for byte; each of BARE's that is the same as theirs becomes a hard
# link to it, so that every bare prefix after the first costs 30 MB too.
# ZEMBRIK_BARE_DONORS may name other folders of bare prefixes to share with
# (the test command's cache that starts empty shares with the user's).
zembrik_share_with_siblings() {
  local bare="$1" sibling d f rel version donors=() folder
  version="$(cat "$bare/.zembrik-bare" 2>/dev/null)"
  for folder in "$(dirname "$bare")" ${ZEMBRIK_BARE_DONORS:-}; do
    donors+=("$folder"/wine-bare*-x86_64)
  done
  for sibling in "${donors[@]}"; do
    [ "$sibling" != "$bare" ] && [ -f "$sibling/.zembrik-bare" ] || continue
    [ "$(cat "$sibling/.zembrik-bare")" = "$version" ] || continue
    for d in "${zembrik_shared_prefix_dirs[@]}"; do
      [ -d "$bare/$d" ] || continue
      while IFS= read -r -d '' f; do
        rel="${f#"$bare/"}"
        if [ -f "$sibling/$rel" ] && cmp -s "$f" "$sibling/$rel"; then
          ln -f "$sibling/$rel" "$f" 2>/dev/null || true
        fi
      done < <(find "$bare/$d" -type f -links 1 -print0)
    done
    return 0
  done
}

zembrik_wine_major() { "$WINE" --version 2>/dev/null | sed -n 's/^wine-\([0-9]*\).*/\1/p'; }

# The Debian release whose Wine is of the generation, and its root.
zembrik_suite() {
  case "$ZEMBRIK_WINE" in
    8) echo bookworm ;;
    10) echo trixie ;;
    *) echo "ZEMBRIK_WINE=$ZEMBRIK_WINE: the generations are 8 and 10" >&2; return 2 ;;
  esac
}
zembrik_root_dir() { echo "${XDG_CACHE_HOME:-$HOME/.cache}/zembrik/debian-$(zembrik_suite)"; }

# zembrik_generation SCRIPT [ARGS...]: returns when this machine's Wine is of
# the chosen generation; otherwise makes (or mends) the root that has it and
# runs the script again in there, in place of this process.
zembrik_generation() {
  local major
  major="$(zembrik_wine_major)"
  [ "$major" = "$ZEMBRIK_WINE" ] && return 0
  if [ -n "${ZEMBRIK_ROOT:-}" ]; then
    echo "the root $ZEMBRIK_ROOT has Wine ${major:-?}, not Wine $ZEMBRIK_WINE" >&2; exit 1
  fi
  zembrik_make_root
  exec bash "$(dirname "${BASH_SOURCE[0]}")/in-root.sh" "$(zembrik_root_dir)" bash "$(realpath "$1")" "${@:2}"
}

# Makes or mends the root of the chosen generation.
zembrik_make_root() {
  local suite
  suite="$(zembrik_suite)" || exit 2
  bash "$(dirname "${BASH_SOURCE[0]}")/setup-root.sh" "$suite" "$(zembrik_root_dir)"
}
