#!/usr/bin/env bash
# Creates (once) a Wine prefix in which the program looks as on Windows:
#   wine-prefix.sh PREFIX [design|plain] [--dpi N [--aware "A.exe B.exe"]] [--undecorated] [--style light]
#                  [--locale zh-TW] [--user NAME] [--windows VERSION] [--edit-han]
# design: the real Tahoma is installed (the digit 0 of Tahoma -11 measures 13);
# plain: Wine's substitute face, Liberation Sans, is used instead (it measures 12).
# Chinese glyphs come from WenQuanYi Micro Hei through a font link from the
# face that serves for Tahoma, and from its bold face; with --edit-han, for
# edit boxes too, through SimSun, which is replaced by it (the installer's
# prefixes: left out elsewhere, since in a plain prefix the replacement also
# changes the face that stands in for the missing Tahoma, whose digit 0 then
# measures 13, not 12).
# --aware names programs that are told the resolution of --dpi and lay
# themselves out for it, as under Wine 8 and Windows 7 at 125 %: Wine 10, like
# Windows since 8.1, tells a program that is not aware of display scaling 96
# pixels per inch and enlarges its window itself. (Wine reads a program's
# awareness from its Image File Execution Options, as Windows reads it from
# the compatibility setting "scaling performed by the application".)
# --undecorated is for a display without a window manager, such as Xvfb: Wine
# draws the frames itself and places, maximises and restores the windows itself.
# --style light turns on Wine's light visual style (by default none is active).
# --locale sets the Windows of the prefix to that language and region (its
# user and system locale, and with them the code page of the "ANSI" calls,
# 950 for zh-TW); --user names the profile (C:\users\NAME, and with it
# %USERPROFILE%, %LOCALAPPDATA% and %TEMP%). --windows sets the version of
# Windows that Wine reports (win7, win10 …: HKCU\Software\Wine, Version);
# without it Wine reports its own default. Wine takes the locale and user from the
# environment it starts in (LANG, LC_ALL and USER), so the prefix records them
# in PREFIX/.zembrik-env, and whatever runs Wine in the prefix uses them
# through zembrik_use_prefix (scripts/wine-env.sh). A prefix made with another
# locale or user is made again.
# wineboot runs once for each locale and user, in a bare prefix beside PREFIX
# (wine-bare[-LOCALE-USER]-x86_64); each new prefix starts as a copy of it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/wine-env.sh"

prefix="$1"; shift
kind="${1:-design}"; [ $# -gt 0 ] && shift
dpi=96
aware=""
decorated=Y
style=none
locale=""
user=""
windows=""
edit_han=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dpi) dpi="$2"; shift 2 ;;
    --aware) aware="$2"; shift 2 ;;
    --undecorated) decorated=N; shift ;;
    --style) style="$2"; shift 2 ;;
    --locale) locale="$2"; shift 2 ;;
    --user) user="$2"; shift 2 ;;
    --windows) windows="$2"; shift 2 ;;
    --edit-han) edit_han=yes; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
case "$style" in
  none) theme='"ThemeActive"="0"' ;;
  light) theme='"ThemeActive"="1"
"DllName"="C:\\windows\\resources\\themes\\light\\light.msstyles"' ;;
  *) echo "unknown style $style" >&2; exit 2 ;;
esac

# One caller at a time makes or mends a prefix (two would delete it under
# each other); the folder that holds it may not exist yet.
mkdir -p "$(dirname "$prefix")"
exec 7>"$prefix.lock"
flock 7

# The environment Wine starts in, in this prefix.
identity=""
if [ -n "$locale" ]; then
  unix_locale="${locale/-/_}.UTF-8"
  # Without the C library's locale Wine falls back to English without a word.
  if ! locale -a 2>/dev/null | grep -qix "${unix_locale%.UTF-8}.utf8"; then
    echo "the C library has no locale $unix_locale: scripts/setup-deps.sh (or setup-root.sh) generates it" >&2
    exit 1
  fi
  identity+="export LANG=$unix_locale LC_ALL=$unix_locale"$'\n'
fi
if [ -n "$user" ]; then
  identity+="export USER=$(printf '%q' "$user")"$'\n'
fi

# Every prefix is a 64-bit one (scripts/wine-env.sh).
stamp="$prefix/.zembrik-v5-$kind-$dpi${aware:+-aware-$(printf %s "$aware" | md5sum | cut -c1-8)}-$decorated-$style${locale:+-$locale}${user:+-$user}${windows:+-$windows}${edit_han:+-edit-han}-x86_64"
# Where the 32-bit program runs, the prefix needs its 32-bit half, which
# wineboot makes only while 32-bit programs can run.
needs_wow64() { [ "$ZEMBRIK_ARCH" = i686 ] && [ ! -e "$1/drive_c/windows/syswow64/kernel32.dll" ]; }
wine_version="$("$WINE" --version 2>/dev/null || true)"
# A linked copy is current only while the Wine that made its shared files is.
linked_current() { [ ! -f "$1/.zembrik-linked" ] || [ "$(cat "$1/.zembrik-linked")" = "$wine_version" ]; }
if [ -f "$stamp" ] && ! needs_wow64 "$prefix" && linked_current "$prefix"; then exit 0; fi

# The locale and the profile's name are fixed when the prefix is made. They
# are compared by value: the file's text depends on the locale that wrote it.
if [ -d "$prefix/drive_c" ] &&
   [ "$(zembrik_prefix_identity "$prefix")" != "$(zembrik_identity_values "${unix_locale:-}" "$user")" ]; then
  echo "The prefix $prefix was made for another locale or user: making it again"
  rm -rf --one-file-system "$prefix"
fi

# boot DIR: has wineboot make (or bring up to date) the Windows in DIR, with
# its 32-bit half where the 32-bit program runs, and checks what Wine made of
# the locale and the user.
boot() {
  local dir="$1"
  mkdir -p "$dir"
  if [ -n "$identity" ]; then printf '%s' "$identity" >"$dir/.zembrik-env"; else rm -f "$dir/.zembrik-env"; fi
  zembrik_use_prefix "$dir"
  "$WINE" wineboot -i >/dev/null 2>&1 || true
  "$WINESERVER" -w || true
  if needs_wow64 "$dir"; then
    "$WINE" wineboot -u >/dev/null 2>&1 || true
    "$WINESERVER" -w || true
    if needs_wow64 "$dir"; then
      echo "the prefix $dir has no 32-bit half: wineboot could not start 32-bit programs" >&2
      return 1
    fi
  fi
  if [ -n "$locale" ] && ! grep -q "^\"LocaleName\"=\"$locale\"" "$dir/user.reg"; then
    echo "the prefix $dir did not get the locale $locale" >&2; return 1
  fi
  if [ -n "$user" ] && [ ! -d "$dir/drive_c/users/$user" ]; then
    echo "the prefix $dir has no profile folder C:\\users\\$user" >&2; return 1
  fi
}

# A prefix that shares its system folders with its bare prefix (below) is
# made again from it rather than booted in place, where wineboot would
# rewrite the files it shares.
if [ -d "$prefix/drive_c" ] && [ ! -f "$prefix/.zembrik-linked" ]; then
  boot "$prefix"
else
  # A new prefix is a copy of a bare one that wineboot made once for its
  # locale and user, beside it: the settings below are all that tell the
  # prefixes apart, and a wineboot takes one or two minutes under the
  # emulator where a copy takes seconds. The copy shares the bare one's
  # system folders (zembrik_copy_prefix), so it costs 30 MB of disk, not 1.3
  # GB. The bare prefix is made under a lock, so that prefixes made side by
  # side wait for the same one, and made again for another version of Wine
  # (whose wineboot would otherwise update the shared files in place).
  base="$(dirname "$prefix")/wine-bare${locale:+-$locale}${user:+-$user}-x86_64"
  (
    exec 8>"$base.lock" 7>&-
    flock 8
    if [ "$(cat "$base/.zembrik-bare" 2>/dev/null)" != "$wine_version" ] || needs_wow64 "$base"; then
      rm -rf --one-file-system "$base"
      boot "$base"
      printf '%s\n' "$wine_version" >"$base/.zembrik-bare"
      zembrik_share_with_siblings "$base"
    fi
    rm -rf --one-file-system "$prefix.partial" "$prefix"
    zembrik_copy_prefix "$base" "$prefix.partial"
    rm -f "$prefix.partial/.zembrik-bare"
    mv "$prefix.partial" "$prefix"
  )
  zembrik_use_prefix "$prefix"
fi

fonts="$prefix/drive_c/windows/Fonts"
mkdir -p "$fonts"
# Wine's own fonts; a root of another generation keeps its Tahoma aside
# (scripts/setup-root.sh), so that only the prefixes linking it have it.
wine_font() {
  local d
  for d in /usr/share/wine/fonts /usr/share/wine/fonts-aside; do
    [ -f "$d/$1" ] && { echo "$d/$1"; return; }
  done
  echo "/usr/share/wine/fonts/$1"
}
if [ "$kind" = design ]; then
  for f in tahoma.ttf tahomabd.ttf marlett.ttf; do
    ln -sf "$(wine_font "$f")" "$fonts/$f"
  done
else
  rm -f "$fonts/tahoma.ttf" "$fonts/tahomabd.ttf"
  ln -sf "$(wine_font marlett.ttf)" "$fonts/marlett.ttf"
fi
cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
[ -f "$cjk" ] && ln -sf "$cjk" "$fonts/wqy-microhei.ttc"

reg="$(mktemp --suffix=.reg)"
trap 'rm -f "$reg"' EXIT
cat >"$reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Control Panel\\Desktop]
"LogPixels"=dword:$(printf '%08x' "$dpi")

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts]
"LogPixels"=dword:$(printf '%08x' "$dpi")

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Decorated"="$decorated"
"Managed"="$decorated"

[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager]
$theme

[HKEY_CURRENT_USER\\Control Panel\\Sound]
"Beep"="Yes"
REG
"$WINE" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
if [ -n "$windows" ]; then
  "$WINE" reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d "$windows" /f >/dev/null 2>&1
else
  "$WINE" reg delete 'HKCU\Software\Wine' /v Version /f >/dev/null 2>&1 || true
fi
links='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
linked=Tahoma
# Linked from Tahoma, the Chinese font would itself stand in for the missing Tahoma.
if [ "$kind" = plain ]; then
  linked="Liberation Sans"
  "$WINE" reg delete "$links" /v Tahoma /f >/dev/null 2>&1 || true
  "$WINE" reg delete "$links" /v "Tahoma Bold" /f >/dev/null 2>&1 || true
fi
# The bold face too, which Wine finds links for by its own name: Wine 8 draws
# the title bar in it (the caption font of the system's metrics).
for face in "$linked" "$linked Bold"; do
  "$WINE" reg add "$links" /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
done
# An edit box draws its text through Uniscribe, which follows no font link:
# for a Chinese character that the box's font lacks it takes its own stand-in
# face for Han, SimSun, which Wine replaces with a face that lacks it too, so
# the character shows as the missing glyph's empty box (as 教師一 did in the
# uninstaller's location field). SimSun is the Chinese font itself here.
substitutes='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
if [ -n "$edit_han" ]; then
  "$WINE" reg add "$substitutes" /v SimSun /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
else
  "$WINE" reg delete "$substitutes" /v SimSun /f >/dev/null 2>&1 || true
fi
options='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Image File Execution Options'
for exe in $aware; do
  for view in 32 64; do
    "$WINE" reg add "$options\\$exe" /v dpiAwareness /t REG_DWORD /d 1 /f /reg:$view >/dev/null 2>&1
  done
done
"$WINESERVER" -w || true
rm -f "$prefix"/.zembrik-v*
touch "$stamp"
