#!/usr/bin/env bash
# check_shared_prefix_files.sh DIR...: fails, naming each file, when a file
# that Wine prefixes under DIR share with their bare prefix (hard links made
# by zembrik_copy_prefix, scripts/wine-env.sh) was written in place after
# wineboot made it, which would have changed every prefix that shares it. A
# file that a test adds or replaces in its own prefix is its own and counts
# for nothing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-env.sh"
bad=0 checked=0
while IFS= read -r -d '' copy; do
  prefix="$(dirname "$copy")"
  # The copy's mark was written once its files were there.
  for d in "${zembrik_shared_prefix_dirs[@]}"; do
    [ -d "$prefix/$d" ] || continue
    while IFS= read -r -d '' f; do
      echo "written in place after the prefix was made, in every prefix that shares it: $f" >&2
      bad=1
    done < <(find "$prefix/$d" -type f -links +1 -newer "$copy" -print0)
  done
  checked=$((checked + 1))
done < <(find "$@" -xdev -name drive_c -prune -o -name .zembrik-linked -print0 2>/dev/null)
echo "prefixes sharing their system files: $checked checked"
exit "$bad"
