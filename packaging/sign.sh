#!/usr/bin/env bash
# Signs a Windows executable in place with Authenticode (SHA-256), when a
# code-signing certificate is given:
#   ZEMBRIK_SIGN_PKCS12         the certificate with its key, a PKCS#12 file
#   ZEMBRIK_SIGN_PASSWORD_FILE  a file that holds the PKCS#12 file's password
#   ZEMBRIK_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (optional)
# Without ZEMBRIK_SIGN_PKCS12 it leaves the file as it is.
#   sign.sh FILE
set -euo pipefail
file="${1:?usage: sign.sh FILE}"
[ -n "${ZEMBRIK_SIGN_PKCS12:-}" ] || exit 0
if [ -z "${ZEMBRIK_SIGN_PASSWORD_FILE:-}" ]; then
  echo "sign.sh: ZEMBRIK_SIGN_PKCS12 is set but ZEMBRIK_SIGN_PASSWORD_FILE, the file with its password, is not" >&2
  exit 1
fi
args=(sign -pkcs12 "$ZEMBRIK_SIGN_PKCS12" -readpass "$ZEMBRIK_SIGN_PASSWORD_FILE" -h sha256 -n Zembrik)
if [ -n "${ZEMBRIK_SIGN_TIMESTAMP_URL:-}" ]; then args+=(-ts "$ZEMBRIK_SIGN_TIMESTAMP_URL"); fi
rm -f "$file.signed"
if ! out="$(osslsigncode "${args[@]}" -in "$file" -out "$file.signed" 2>&1)"; then
  echo "$out" >&2
  echo "sign.sh: could not sign $file" >&2
  rm -f "$file.signed"
  exit 1
fi
mv -f "$file.signed" "$file"
