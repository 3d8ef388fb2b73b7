#!/usr/bin/env bash
# The release's tests (run by scripts/test.sh after the 32-bit product is built
# in build/i686 and the x86_64 test driver in build/x86_64), in build/release-test:
# - the SPDX 2.3 rules of the bill of materials' check on broken documents
#   (test_spdx.py);
# - a release from scratch (scripts/release.sh): its files, sums, zip, installer,
#   package (by Windows Installer's own rules too, msi_rules.py) and winget
#   manifests (check_release.py), its exe byte for byte build/i686's;
# - a version that does not raise the first three numbers over the last
#   released one refused (release.py check-version), and msi_rules.py's rules
#   seen posting on small tables (test_msi_rules.py);
# - a second release of the same commit: the same zip and installer, byte for byte;
# - a release signed with a throw-away certificate made here: every signature
#   valid against that certificate, none against another, none on a file with
#   one byte changed;
# - the installer made from a checkout whose path holds a quote and a space;
# - the language tables' patterns of another language's text (test_languages.py),
#   the sums' check on stand-in modules (test_check_release.py), and an
#   installer whose language file lacks a text refused;
# - under Wine, in a fresh copy of each prefix that the installer's language
#   tables give (tests/release/lang, some with a profile named in Chinese):
#   installs over an older
#   version, the shortcut, the entry, the installed program, an install while it
#   runs, a second install and the uninstall through their pages, each page in
#   the user's language (test_install.py), then the signed installer's
#   installed files; then, in another fresh copy, the per-machine package
#   (test_msi.py): an upgrade, the same version again, a refused downgrade,
#   beside the per-user install, removals by ProductCode and by package,
#   1.0.0 to 1.0.1 and another build of 1.0.1 over it, and a removal while the
#   program runs.
# Ends with the list of what failed.
#   test_release.sh [--language LANGUAGE]
# --language: under Wine, only the prefixes of that language's table
# (tests/release/lang/LANGUAGE.json); everything before Wine runs as always.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/tests/release"
source "$root/scripts/wine-env.sh"
only=()
case "${1:-}" in
  "") ;;
  --language) only=("${2:?test_release.sh: --language needs a language of tests/release/lang}")
              zembrik_release_prefixes "${only[@]}" >/dev/null || exit 2 ;;
  *) echo "usage: test_release.sh [--language LANGUAGE]" >&2; exit 2 ;;
esac
py=/usr/bin/python3
out="$root/build/release-test"
rm -rf "$out"
mkdir -p "$out"
epoch="$(cd "$root" && git log -1 --format=%ct)"
failures=()
not_tested=""
fail() { failures+=("$1"); echo "FAIL: $1"; }

echo "== the SPDX 2.3 rules that the bill of materials is checked by, on broken documents"
"$py" "$here/test_spdx.py" || fail "the SPDX rules (test_spdx.py)"

echo "== a release from scratch (scripts/release.sh)"
if bash "$root/scripts/release.sh" --out "$out/first" | tee "$out/first.log"; then
  tail -n 1 "$out/first.log" | grep -q '^UNSIGNED release' || fail "an unsigned release does not say so on its last line"
  # Run from an empty folder, which it must leave empty (msiinfo, say, writes
  # a table's streams into the current directory).
  mkdir -p "$out/cwd"
  (cd "$out/cwd" && "$py" "$here/check_release.py" "$out/first" --epoch "$epoch" --built "$root/build/i686/Zembrik.exe") ||
    fail "the release's files (check_release.py)"
  left="$(ls -A "$out/cwd")"
  [ -z "$left" ] || fail "check_release.py left in the current directory: $left"
else
  fail "scripts/release.sh"
fi

echo "== a version that Windows Installer would not see as newer is refused (release.py check-version)"
# Against a list of released versions made here: RELEASED VERSION EXPECTED.
printf '# released\n0.9.0.0\n1.2.3.4  # the last\n' >"$out/released"
while read -r candidate expected; do
  if message="$("$py" "$root/packaging/release.py" check-version "$candidate" "$out/released" 2>&1)"; then got=accepted
  else got=refused; fi
  if [ "$got" = "$expected" ]; then echo "$candidate after 1.2.3.4: $got${message:+ ($message)}"
  else fail "release.py check-version $candidate after 1.2.3.4: $got, not $expected${message:+ ($message)}"; fi
done <<'CASES'
1.2.3.5 refused
1.2.3.3 refused
1.2.2.9 refused
1.2.3.4 accepted
1.2.4.0 accepted
1.3.0.0 accepted
256.0.0.0 refused
CASES
# scripts/release.sh asks it before it makes anything.
grep -q 'release.py" check-version "$version"' "$root/scripts/release.sh" ||
  fail "scripts/release.sh does not check the version against packaging/released-versions"

echo "== Windows Installer's rules (msi_rules.py) on small tables: each fault posts its rule"
if report="$("$py" "$here/test_msi_rules.py" 2>&1)"; then grep '^Ran ' <<<"$report"
else echo "$report"; fail "msi_rules.py on small tables (test_msi_rules.py)"; fi

echo "== the language tables' patterns of another language's text, on a word of each script (test_languages.py)"
if report="$("$py" "$here/test_languages.py" 2>&1)"; then grep '^Ran ' <<<"$report"
else echo "$report"; fail "the language tables' foreign patterns (test_languages.py)"; fi

echo "== the sums' check on stand-in modules: a module after the sums is missing from them (test_check_release.py)"
if report="$("$py" "$here/test_check_release.py" 2>&1)"; then grep '^Ran ' <<<"$report"
else echo "$report"; fail "check_release.py on stand-in modules (test_check_release.py)"; fi

echo "== publishing: refused while the addresses are placeholders, a copy of the home page once they are set"
if bash "$root/scripts/release.sh" --out "$out/first" --publish "$out/published" >"$out/publish.log" 2>&1; then
  fail "release.sh --publish published a release whose addresses are placeholders"
elif [ -e "$out/published" ] || ! grep -q 'placeholder addresses' "$out/publish.log"; then
  fail "release.sh --publish of a placeholder release: $(head -n 1 "$out/publish.log")"
else
  echo "placeholders: refused ($(head -n 1 "$out/publish.log"))"
fi
if ZEMBRIK_CONTACT=zembrik@school.test ZEMBRIK_INSTALLER_URL=https://school.test/Zembrik-setup.exe \
   ZEMBRIK_MSI_URL=https://school.test/Zembrik.msi ZEMBRIK_RELEASE_NOTES_URL= \
   bash "$root/scripts/release.sh" --prebuilt "$root/build/release/i686" --out "$out/addressed" >"$out/addressed.log" 2>&1 &&
   ! grep -q '^note: .*placeholder' "$out/addressed.log" &&
   bash "$root/scripts/release.sh" --out "$out/addressed" --publish "$out/published" >>"$out/addressed.log" 2>&1 &&
   diff -r "$out/addressed/site" "$out/published" >/dev/null; then
  echo "addresses set: published, the same files as the release's site/"
else
  fail "release.sh --publish of a release with its addresses set (see $out/addressed.log)"
fi

echo "== an output path that holds what no release writes is refused and left as it was"
mkdir -p "$out/foreign"
echo "sums of something else" >"$out/foreign/SHA256SUMS"
echo "someone's notes" >"$out/foreign/notes.txt"
echo "a file" >"$out/a-file"
for target in foreign a-file; do
  before="$(cd "$out" && find "$target" -exec sh -c 'printf "%s " "$1"; [ -d "$1" ] || sha256sum <"$1"' _ {} \; | sort)"
  if bash "$root/scripts/release.sh" --prebuilt "$root/build/release/i686" --out "$out/$target" >"$out/refused.log" 2>&1; then
    fail "release.sh --out $target was not refused"
  elif [ "$(cd "$out" && find "$target" -exec sh -c 'printf "%s " "$1"; [ -d "$1" ] || sha256sum <"$1"' _ {} \; | sort)" != "$before" ]; then
    fail "release.sh --out $target changed what was there"
  else
    echo "--out $target: refused ($(head -n 1 "$out/refused.log")), left as it was"
  fi
done

echo "== a second release of the same commit, of the same build"
version="$("$py" "$root/packaging/release.py" version "$root/build/i686/Zembrik.exe")"
if bash "$root/scripts/release.sh" --prebuilt "$root/build/release/i686" --out "$out/second" >/dev/null; then
  # The files that the release's modules (packaging/release.py) say are the same.
  mapfile -t same < <("$py" "$root/packaging/release.py" same-bytes "$version")
  [ ${#same[@]} -gt 0 ] || fail "release.py same-bytes names no file"
  for f in "${same[@]}"; do
    if cmp "$out/first/$f" "$out/second/$f"; then
      echo "$f: the same $(stat -c %s "$out/first/$f") bytes in both"
    else
      fail "two releases of one commit differ in $f"
    fi
  done
else
  fail "scripts/release.sh --prebuilt"
fi

echo "== a failed signing leaves the previous release as it was, and the next run succeeds"
listing() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
if [ -d "$out/second" ]; then
  before="$(listing "$out/second")"
  echo "not a certificate" >"$out/bogus.p12"
  echo "password" >"$out/bogus.pass"
  if ZEMBRIK_SIGN_PKCS12="$out/bogus.p12" ZEMBRIK_SIGN_PASSWORD_FILE="$out/bogus.pass" \
     bash "$root/scripts/release.sh" --prebuilt "$root/build/release/i686" --out "$out/second" >"$out/bogus.log" 2>&1; then
    fail "a release signed with a bogus PKCS#12 file succeeded"
  fi
  [ "$(listing "$out/second")" = "$before" ] || fail "a failed signing changed the previous release"
  if bash "$root/scripts/release.sh" --prebuilt "$root/build/release/i686" --out "$out/second" >"$out/again.log" 2>&1; then
    [ "$(listing "$out/second")" = "$before" ] && echo "the failed run left the release as it was; the next run made it again, the same bytes" ||
      fail "the run after a failed signing made another release"
  else
    tail -n 5 "$out/again.log"; fail "the run after a failed signing failed"
  fi
fi

echo "== a signed release, with a throw-away certificate"
cert="$out/certificate"
mkdir -p "$cert"
make_ca() {  # make_ca NAME: a self-signed certificate authority
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Zembrik test $1" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
    -keyout "$cert/$1.key" -out "$cert/$1.pem" 2>/dev/null
}
make_ca authority && make_ca stranger
openssl req -newkey rsa:2048 -nodes -subj "/CN=Zembrik test signer" \
  -keyout "$cert/signer.key" -out "$cert/signer.csr" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$cert/signer.ext"
openssl x509 -req -in "$cert/signer.csr" -CA "$cert/authority.pem" -CAkey "$cert/authority.key" -CAcreateserial \
  -days 2 -extfile "$cert/signer.ext" -out "$cert/signer.pem" 2>/dev/null
head -c 18 /dev/urandom | base64 >"$cert/password"
openssl pkcs12 -export -inkey "$cert/signer.key" -in "$cert/signer.pem" -certfile "$cert/authority.pem" \
  -passout "file:$cert/password" -out "$cert/signer.p12"
signed="$out/signed"
# Started from the certificate's directory: the settings' paths are relative to it.
if (cd "$cert" && ZEMBRIK_SIGN_PKCS12=signer.p12 ZEMBRIK_SIGN_PASSWORD_FILE=password \
   bash "$root/scripts/release.sh" --prebuilt "$root/build/release/i686" --out "$signed" >"$out/signed.log"); then
  tail -n 1 "$out/signed.log" | grep -q '^Signed with Authenticode' || fail "a signed release does not say so on its last line"
  "$py" "$here/check_release.py" "$signed" --epoch "$epoch" --built "$root/build/i686/Zembrik.exe" --signed ||
    fail "the signed release's files (check_release.py)"
  "$py" -c 'import sys, zipfile; open(sys.argv[2], "wb").write(zipfile.ZipFile(sys.argv[1]).read("Zembrik.exe"))' \
    "$signed/Zembrik-$version-portable.zip" "$out/signed-Zembrik.exe"
  for f in "$out/signed-Zembrik.exe" "$signed/Zembrik-$version-setup.exe" "$signed/Zembrik-$version.msi"; do
    name="${f##*/}"
    if report="$(osslsigncode verify -CAfile "$cert/authority.pem" -in "$f" 2>&1)" &&
       grep -q "Zembrik test signer" <<<"$report"; then
      echo "$name: a valid SHA-256 signature by the test certificate"
    else
      echo "$report" | tail -n 8; fail "$name: no valid signature by the test certificate"
    fi
    grep -Eq "digest algorithm *: *SHA256" <<<"$report" || fail "$name: the signature's digest is not SHA-256"
    if osslsigncode verify -CAfile "$cert/stranger.pem" -in "$f" >/dev/null 2>&1; then
      fail "$name: its signature verifies against another certificate"
    fi
    # One byte changed in the middle of the signed bytes.
    cp "$f" "$out/tampered.${f##*.}"
    offset=$(( $(stat -c %s "$f") / 2 ))
    byte="$(od -An -tu1 -j "$offset" -N1 "$f" | tr -d ' ')"
    printf "$(printf '\\%03o' $(( (byte + 1) % 256 )))" | dd of="$out/tampered.${f##*.}" bs=1 seek="$offset" conv=notrunc 2>/dev/null
    cmp -s "$f" "$out/tampered.${f##*.}" && fail "$name: the tampered copy is unchanged"
    if osslsigncode verify -CAfile "$cert/authority.pem" -in "$out/tampered.${f##*.}" >/dev/null 2>&1; then
      fail "$name: a copy with one byte changed still verifies"
    else
      echo "$name: a copy with one byte changed at $offset fails verification"
    fi
  done
else
  fail "scripts/release.sh with a certificate"
fi

echo "== the installer made from a checkout at a path with a quote and a space"
odd="$out/it's a checkout"
mkdir -p "$odd/src"
cp -a "$root/packaging" "$odd/packaging"
cp -a "$root/src/res" "$odd/src/res"
if SOURCE_DATE_EPOCH="$epoch" bash "$odd/packaging/make-installer.sh" 0.0.0.1 Tester "$root/build/i686/Zembrik.exe" \
     "$odd/the \"setup\" \$1.exe" && [ -f "$odd/the \"setup\" \$1.exe" ] &&
   [ "$("$py" -c 'import pefile, sys; print(pefile.PE(sys.argv[1], fast_load=True).FILE_HEADER.TimeDateStamp)' \
         "$odd/the \"setup\" \$1.exe")" = "$epoch" ]; then
  echo "made, and finished (its time stamp the commit's)"
else
  fail "make-installer.sh from a path with a quote and a space"
fi
rm -rf "$odd"

echo "== a text missing from a language file fails the installer's build"
gap="$out/missing-text"
mkdir -p "$gap/src"
cp -a "$root/packaging" "$gap/packaging"
cp -a "$root/src/res" "$gap/src/res"
# Each language file but English's, its first text of ours deleted in turn.
for file in "$gap"/packaging/lang/*.nsh; do
  [ "${file##*/}" != en.nsh ] || continue
  cp "$file" "$gap/kept.nsh"
  text="$(grep -m1 -oP '^LangString \K[A-Za-z]+' "$file")"
  sed -i "/^LangString $text /d" "$file"
  if SOURCE_DATE_EPOCH="$epoch" bash "$gap/packaging/make-installer.sh" 0.0.0.1 Tester "$root/build/i686/Zembrik.exe" \
       "$gap/setup.exe" >"$gap/log" 2>&1; then
    fail "make-installer.sh made an installer whose ${file##*/} lacks the text $text"
  elif grep -q "\"$text\" is not set" "$gap/log"; then
    echo "${file##*/} without $text: refused ($(grep -m1 "is not set" "$gap/log"))"
  else
    fail "make-installer.sh without $text in ${file##*/} failed otherwise: $(tail -n 3 "$gap/log")"
  fi
  mv "$gap/kept.nsh" "$file"
done
rm -rf "$gap"

echo "== installing, running and uninstalling under Wine"
zembrik_route_note
if [ "$ZEMBRIK_ARCH" != i686 ]; then
  not_tested="installing, running and uninstalling under Wine: this machine cannot run the 32-bit installer"
  echo "NOT TESTED: $not_tested"
elif [ ! -f "$out/first/Zembrik-$version-setup.exe" ]; then
  fail "no installer to test"
else
  probe="$root/build/x86_64/release_probe.exe"
  if [ ! -f "$root/build/x86_64/CMakeCache.txt" ]; then
    bash "$root/scripts/build.sh" x86_64 -DZEMBRIK_E2E=ON >/dev/null
  fi
  cmake --build "$root/build/x86_64" --target release_probe >/dev/null
  publisher="$("$py" "$root/packaging/release.py" publisher "$root/src/ufZembrik.dfm")"
  SOURCE_DATE_EPOCH="$epoch" bash "$root/packaging/make-installer.sh" 0.0.0.1 "$publisher" \
    "$root/build/i686/Zembrik.exe" "$out/older-setup.exe"
  SOURCE_DATE_EPOCH="$epoch" "$py" "$root/packaging/msi.py" 0.0.0.1 "$publisher" \
    "$root/build/i686/Zembrik.exe" "$out/older.msi"
  # Each in a prefix made once for these tests and copied fresh for the run,
  # the prefixes of the installer's language tables (tests/release/lang): an
  # English Windows, and Chinese ones, some with a profile named in Chinese
  # (so %LOCALAPPDATA% and %TEMP% hold Chinese characters).
  export WINE WINESERVER
  args=(--setup "$out/first/Zembrik-$version-setup.exe" --older "$out/older-setup.exe"
        --exe "$root/build/i686/Zembrik.exe" --probe "$probe")
  if [ -f "$signed/Zembrik-$version-setup.exe" ]; then
    args+=(--signed-setup "$signed/Zembrik-$version-setup.exe" --ca "$cert/authority.pem")
  fi
  mapfile -t prefixes < <(zembrik_release_prefixes "${only[@]}")
  for entry in "${prefixes[@]}"; do
    read -r language locale user <<<"$entry"
    own="the caller's" shown_locale="${locale#-}" shown_user="${user#-}"
    echo "== in a prefix of locale ${shown_locale:-$own}, profile ${shown_user:-$own}: the installer speaks $language"
    if ! base="$(zembrik_release_prefix "$language" "$locale")"; then
      fail "the prefix of locale ${shown_locale:-$own} could not be made"; continue
    fi
    rm -rf "$out/prefix"
    zembrik_copy_prefix "$base" "$out/prefix"
    zembrik_use_prefix "$out/prefix"
    xvfb-run -a -s "-screen 0 1280x1024x24" "$py" "$here/test_install.py" --language "$language" --locale "$locale" "${args[@]}" ||
      fail "installing, running and uninstalling under Wine in $language (test_install.py)"
    "$WINESERVER" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    # The per-machine package speaks English and Traditional Chinese only.
    case "$language" in en|zh-TW) ;; *) continue ;; esac
    echo "== the per-machine package, in a prefix of display language $language"
    zembrik_copy_prefix "$base" "$out/prefix"
    zembrik_use_prefix "$out/prefix"
    xvfb-run -a -s "-screen 0 1280x1024x24" "$py" "$here/test_msi.py" --language "$language" \
      --msi "$out/first/Zembrik-$version.msi" --older "$out/older.msi" --setup "$out/first/Zembrik-$version-setup.exe" \
      --exe "$root/build/i686/Zembrik.exe" --probe "$probe" ||
      fail "the per-machine package under Wine in $language (test_msi.py)"
    "$WINESERVER" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  done
fi

rm -rf "$cert"
if [ ${#failures[@]} -gt 0 ]; then
  echo "== release test failures"
  printf '  - %s\n' "${failures[@]}"
  exit 1
fi
if [ -n "${not_tested:-}" ]; then
  echo "== release tests: passed, but NOT TESTED: $not_tested"
else
  echo "== release tests: all passed"
fi
