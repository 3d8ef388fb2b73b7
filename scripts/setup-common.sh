# Sourced by the set-up scripts (setup-deps.sh, setup-root.sh) and their tests.

# The locales that the prefixes' Windows may be set to: Wine takes its locale
# from LANG and LC_ALL, but only where the C library has it (otherwise it
# quietly falls back to English): the end-to-end prefixes' and those of the
# installer's language tables (tests/release/lang). This machine and the root
# of the other generation both generate them.
LOCALES=($(printf '%s\n' zh-TW $(sed -n 's/.*"locale": *"\([^"]\+\)".*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../tests/release/lang/"*.json) | sort -u | sed 's/-/_/; s/$/.UTF-8/'))

# The mount points of this system, one a line. findmnt writes a space and
# other awkward characters of a path as \xNN, which printf %b turns back.
zembrik_mount_points() {
  local m
  findmnt -rn -o TARGET | while IFS= read -r m; do printf '%b\n' "$m"; done
}
