#!/usr/bin/env bash
# The prefixes' shared system files, with a stand-in prefix (no Wine, a
# second): zembrik_copy_prefix links the system folders and copies the rest,
# so that what a test writes in its prefix stays there; a bare prefix links
# what it has in common with another (zembrik_share_with_siblings); and
# check_shared_prefix_files.sh finds a shared file written in place.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/wine-env.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi; }
inode() { stat -c %i "$1"; }

bare="$work/cache/wine-bare-x86_64"
mkdir -p "$bare/drive_c/windows/system32" "$bare/drive_c/windows/syswow64" "$bare/drive_c/users/me" "$bare/dosdevices"
echo dll >"$bare/drive_c/windows/system32/kernel32.dll"
echo dll32 >"$bare/drive_c/windows/syswow64/kernel32.dll"
echo reg >"$bare/user.reg"
echo ini >"$bare/drive_c/windows/win.ini"
ln -s / "$bare/dosdevices/z:"
echo "wine-8.0" >"$bare/.zembrik-bare"
touch -d '1 hour ago' "$bare"/drive_c/windows/system32/* "$bare"/drive_c/windows/syswow64/*

copy="$work/cache/wine-e2e-x86_64"
zembrik_copy_prefix "$bare" "$copy"
check "the system folders are the bare prefix's files" \
  '[ "$(inode "$copy/drive_c/windows/system32/kernel32.dll")" = "$(inode "$bare/drive_c/windows/system32/kernel32.dll")" ] &&
   [ "$(inode "$copy/drive_c/windows/syswow64/kernel32.dll")" = "$(inode "$bare/drive_c/windows/syswow64/kernel32.dll")" ]'
check "the registry, the profiles and win.ini are the copy's own" \
  '[ "$(inode "$copy/user.reg")" != "$(inode "$bare/user.reg")" ] &&
   [ "$(inode "$copy/drive_c/windows/win.ini")" != "$(inode "$bare/drive_c/windows/win.ini")" ] &&
   [ -d "$copy/drive_c/users/me" ]'
check "a symbolic link stays a link" '[ "$(readlink "$copy/dosdevices/z:")" = / ]'
check "the copy records the Wine that made its system files" '[ "$(cat "$copy/.zembrik-linked")" = wine-8.0 ]'
second="$work/cache/wine-e2e-plain-x86_64"
zembrik_copy_prefix "$copy" "$second"
check "a copy of a copy still records it" '[ "$(cat "$second/.zembrik-linked")" = wine-8.0 ]'

# What tests do in their prefixes: write the registry, install, add a file.
echo changed >"$copy/user.reg"
mkdir -p "$copy/drive_c/Program Files/Zembrik" && echo exe >"$copy/drive_c/Program Files/Zembrik/Zembrik.exe"
echo new >"$copy/drive_c/windows/system32/new.dll"
check "what one prefix writes leaves the others as they were" \
  '[ "$(cat "$bare/user.reg")" = reg ] && [ "$(cat "$second/user.reg")" = reg ] &&
   [ ! -e "$bare/drive_c/Program Files" ] && [ ! -e "$second/drive_c/windows/system32/new.dll" ]'
check "the check passes prefixes whose shared files are as made" \
  'bash "$root/tests/scripts/check_shared_prefix_files.sh" "$work/cache" >"$work/out" 2>&1 && grep -q "2 checked" "$work/out"'
# A shared file written in place (what a wineboot of a copy would do).
echo patched >>"$second/drive_c/windows/syswow64/kernel32.dll"
check "the check fails on a shared file written in place, and names it" \
  '! bash "$root/tests/scripts/check_shared_prefix_files.sh" "$work/cache" >"$work/out" 2>&1 &&
   grep -q "syswow64/kernel32.dll" "$work/out"'

# A second bare prefix, for another locale: its files that are the first's,
# byte for byte, become links to them; one that differs, or a bare prefix of
# another Wine, stays its own.
other="$work/cache/wine-bare-zh-TW-x86_64"
mkdir -p "$other/drive_c/windows/system32" "$other/drive_c/windows/syswow64"
echo dll >"$other/drive_c/windows/system32/kernel32.dll"
echo "dll, another build" >"$other/drive_c/windows/syswow64/kernel32.dll"
echo zh-reg >"$other/user.reg"
echo "wine-8.0" >"$other/.zembrik-bare"
zembrik_share_with_siblings "$other"
check "a bare prefix shares the files that are the same as another's" \
  '[ "$(inode "$other/drive_c/windows/system32/kernel32.dll")" = "$(inode "$bare/drive_c/windows/system32/kernel32.dll")" ]'
check "and keeps those that differ, and its registry" \
  '[ "$(cat "$other/drive_c/windows/syswow64/kernel32.dll")" = "dll, another build" ] &&
   [ "$(cat "$bare/drive_c/windows/syswow64/kernel32.dll")" != "dll, another build" ] && [ "$(cat "$other/user.reg")" = zh-reg ]'
newer="$work/cache/wine-bare-zh-CN-x86_64"
mkdir -p "$newer/drive_c/windows/system32"
echo dll >"$newer/drive_c/windows/system32/kernel32.dll"
echo "wine-10.0" >"$newer/.zembrik-bare"
zembrik_share_with_siblings "$newer"
check "a bare prefix of another Wine shares nothing" \
  '[ "$(inode "$newer/drive_c/windows/system32/kernel32.dll")" != "$(inode "$bare/drive_c/windows/system32/kernel32.dll")" ]'

# A bare prefix in another cache shares with those that ZEMBRIK_BARE_DONORS names.
fresh="$work/fresh/wine-bare-x86_64"
mkdir -p "$fresh/drive_c/windows/system32"
echo dll >"$fresh/drive_c/windows/system32/kernel32.dll"
echo "wine-8.0" >"$fresh/.zembrik-bare"
ZEMBRIK_BARE_DONORS="$work/cache" zembrik_share_with_siblings "$fresh"
check "a bare prefix of another cache shares with the donors' ones" \
  '[ "$(inode "$fresh/drive_c/windows/system32/kernel32.dll")" = "$(inode "$bare/drive_c/windows/system32/kernel32.dll")" ]'

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "all passed"
