#!/usr/bin/env bash
# Takes the pictures of the real program that the README and the home page
# show, from the built 32-bit product under Wine 8 on a virtual display:
#   window.png            the window at 96 dpi, as it opens (design prefix)
#   window-count.png      the same during a count, at 0:50
#   installer-zh-TW.png   the installer's welcome page on a Traditional Chinese
#                         Windows whose profile is named in Chinese
#   installer-en.png      the same page on an English Windows
# and, not committed, the uninstaller's confirm page in the Traditional Chinese
# profile, whose location field holds the profile's Chinese name. Every
# picture is searched for text that did not render, the boxes of a missing
# glyph (tools/missing_glyphs.py): one found fails either way.
#
#   pictures.sh           writes them into docs/images, losslessly compressed
#   pictures.sh --check   takes them again into build/pictures and compares
#                         each with the one in docs/images: the same size, and
#                         at most one pixel in 10,000 further apart than a
#                         quarter of the colour range (room for anti-aliasing);
#                         an outdated picture fails and says how to renew it.
# The installer is made from build/i686/Zembrik.exe as the release makes it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
check=""
case "${1:-}" in
  --check) check=yes ;;
  "") ;;
  *) echo "usage: pictures.sh [--check]" >&2; exit 2 ;;
esac
bash "$root/scripts/setup-deps.sh"
source "$root/scripts/wine-env.sh"
if [ "$ZEMBRIK_ARCH" != i686 ]; then
  # The pictures are of the 32-bit product alone.
  if [ -n "$check" ]; then echo "NOT TESTED: the pictures: this machine cannot run the 32-bit product"; exit 0; fi
  echo "pictures.sh: this machine cannot run the 32-bit product; no pictures taken" >&2
  exit 1
fi
py=/usr/bin/python3
work="$root/build/pictures"
committed="$root/docs/images"
shots="$work/taken"
checked="$work/checked"
rm -rf "$work"
mkdir -p "$shots" "$checked"

bash "$root/scripts/build.sh" i686 >/dev/null
exe="$root/build/i686/Zembrik.exe"
version="$("$py" "$root/packaging/release.py" version "$exe")"
publisher="$("$py" "$root/packaging/release.py" publisher "$root/src/ufZembrik.dfm")"
SOURCE_DATE_EPOCH="$(cd "$root" && git log -1 --format=%ct)" \
  bash "$root/packaging/make-installer.sh" "$version" "$publisher" "$exe" "$work/setup.exe"

cache="${XDG_CACHE_HOME:-$HOME/.cache}/zembrik"
mkdir -p "$cache"
# The end-to-end tests' design prefix (real Tahoma, Wine-drawn frames), and
# copies of the release tests' two prefixes, so that the installer leaves
# nothing in them: linked copies (a prefix is more than a gigabyte), with
# their own registry files, which are all that Wine rewrites in place; the
# installer's own files are new ones.
design="$cache/wine-e2e-x86_64"
# The design prefix is an end-to-end run's, and the pictures end every
# program in it: they are taken under its lock (scripts/e2e-run.sh's, waited
# for as long as a run waits), which nothing started here inherits (9>&-),
# so that a Wine server left behind holds none.
exec 9>"$cache/e2e-design.lock"
if ! flock -w "${ZEMBRIK_E2E_LOCK_WAIT:-600}" 9; then
  echo "pictures.sh: another end-to-end run holds $cache/e2e-design.lock" >&2; exit 1
fi
bash "$root/scripts/wine-prefix.sh" "$design" design --undecorated >/dev/null 9>&-
for language in en zh-TW; do
  base="$(zembrik_release_prefix "$language" 9>&-)"
  cp -al "$base" "$work/prefix-$language"
  for f in "$base"/*.reg "$base"/.zembrik-env; do
    [ -f "$f" ] && cp --remove-destination "$f" "$work/prefix-$language/"
  done
done
export WINE WINESERVER root work shots checked exe design

echo "== taking the pictures under $("$WINE" --version) ($ZEMBRIK_I386_ROUTE)"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -euo pipefail -c '
  source "$root/scripts/wine-env.sh"
  # The pointer away from every window, so that nothing is drawn as hovered.
  xdotool mousemove 1279 1023
  # window_of NAME: the visible window whose title holds NAME, once there.
  window_of() {
    local id i
    for i in $(seq 1 600); do
      id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true)"
      if [ -n "$id" ]; then echo "$id"; return 0; fi
      sleep 0.2
    done
    echo "no window named $1 appeared" >&2; return 1
  }
  frame() { import -window "$1" ppm:- | md5sum; }
  # steady ID: waits until two looks a second apart see the same pixels.
  steady() {
    local a b i
    a="$(frame "$1")"
    for i in $(seq 1 60); do
      sleep 1; b="$(frame "$1")"
      [ "$a" = "$b" ] && return 0
      a="$b"
    done
    echo "the window never stood still" >&2; return 1
  }
  save() { import -window "$1" "$shots/$2"; }

  zembrik_use_prefix "$design"
  "$WINE" "$exe" &
  program=$!
  id="$(window_of "Ruvo")"
  steady "$id"
  save "$id" window.png
  # Start, pressed as a user does; the first change after the press has
  # settled is 0:59, nine seconds after it the display shows 0:50.
  # (Start is the middle one of the footer'"'"'s buttons: 436, 705 of the 1024 x 764
  # window with its frame.)
  xdotool mousemove --window "$id" 436 705 click 1 mousemove 1279 1023
  sleep 0.5
  settled="$(frame "$id")"
  for i in $(seq 1 100); do
    [ "$(frame "$id")" != "$settled" ] && break
    sleep 0.05
  done
  sleep 9.5
  save "$id" window-count.png
  "$WINESERVER" -k || true
  wait "$program" 2>/dev/null || true

  for language in en zh-TW; do
    zembrik_use_prefix "$work/prefix-$language"
    "$WINE" "$work/setup.exe" &
    setup=$!
    id="$(window_of "Zembrik")"
    steady "$id"
    save "$id" "installer-$language.png"
    "$WINESERVER" -k || true
    wait "$setup" 2>/dev/null || true
  done

  # The uninstaller of a silent install, on its confirm page (the server'"'"'s
  # end stops it there).
  zembrik_use_prefix "$work/prefix-zh-TW"
  "$WINE" "$work/setup.exe" /S
  "$WINESERVER" -w
  "$WINE" "$WINEPREFIX"/drive_c/users/*/AppData/Local/Programs/Zembrik/Uninstall.exe &
  uninstall=$!
  id="$(window_of "Zembrik")"
  steady "$id"
  import -window "$id" "$checked/uninstaller-zh-TW.png"
  "$WINESERVER" -k || true
  wait "$uninstall" 2>/dev/null || true
' 9>&-
exec 9>&-
rm -rf "$work"/prefix-*

# Lossless: the pixels alone (no time stamps or colour profile chunks), then
# zopfli's smallest encoding of them.
for f in "$shots"/*.png; do
  convert "$f" -strip -define png:exclude-chunks=date,time "$f.raw.png"
  zopflipng -y -m "$f.raw.png" "$f" >/dev/null
  rm -f "$f.raw.png"
done

# The search first finds the boxes in a picture known to hold them (the
# uninstaller's location field as Wine drew it before SimSun was replaced by a
# Chinese font, scripts/wine-prefix.sh), so that it is seen able to.
if "$py" "$root/tools/missing_glyphs.py" "$root/tests/resources/missing-glyphs.png" >/dev/null; then
  echo "pictures.sh: tools/missing_glyphs.py finds no missing glyph in tests/resources/missing-glyphs.png" >&2
  exit 1
fi
if ! "$py" "$root/tools/missing_glyphs.py" "$shots"/*.png "$checked"/*.png; then
  echo "== text that did not render in the pictures above (build/pictures): a font of the prefix lacks its glyphs"
  exit 1
fi
echo "== no missing glyph in the pictures"

if [ -z "$check" ]; then
  mkdir -p "$committed"
  for f in "$shots"/*.png; do cp "$f" "$committed/"; done
  echo "== docs/images/"
  (cd "$committed" && for f in window.png window-count.png installer-zh-TW.png installer-en.png; do
     printf '%9d  %s  %s\n' "$(stat -c %s "$f")" "$(identify -format '%wx%h' "$f")" "$f"; done)
  exit 0
fi

failed=()
for name in window.png window-count.png installer-zh-TW.png installer-en.png; do
  have="$committed/$name" got="$shots/$name"
  if [ ! -f "$have" ]; then failed+=("$name: not in docs/images"); continue; fi
  hs="$(identify -format '%wx%h' "$have")" gs="$(identify -format '%wx%h' "$got")"
  if [ "$hs" != "$gs" ]; then failed+=("$name: docs/images holds $hs, the program now shows $gs"); continue; fi
  total=$(( ${gs%x*} * ${gs#*x} ))
  differ="$(compare -metric AE -fuzz 25% "$have" "$got" null: 2>&1 || true)"
  differ="$(printf "%.0f" "${differ%% *}")"
  if [ $(( differ * 10000 )) -gt "$total" ]; then
    compare -fuzz 25% "$have" "$got" "$work/${name%.png}-differences.png" 2>/dev/null || true
    failed+=("$name: $differ of $total pixels differ (at most $(( total / 10000 ))); see build/pictures/${name%.png}-differences.png")
  else
    echo "$name: $gs, $differ of $total pixels differ (at most $(( total / 10000 )))"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "== the pictures in docs/images are outdated: bash scripts/pictures.sh takes them anew"
  printf '  - %s\n' "${failed[@]}"
  exit 1
fi
echo "== the pictures in docs/images match the program"
