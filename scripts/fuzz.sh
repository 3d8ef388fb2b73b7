#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build/fuzz and runs each for a bounded
# time; fails on the first finding.
#   fuzz.sh [SECONDS [TARGET...]]    default: 60 seconds each for
#                                    description, form and png
# Each run starts from the seeds (the program's own description, with and
# without its picture, and its pictures; tests/fuzz/corpus/) and from what
# earlier runs kept in build/fuzz/corpus/TARGET. A finding is saved as
# build/fuzz/findings/TARGET-crash-... (or -leak-, -timeout-, -oom-);
# replay it with: build/fuzz/fuzz_TARGET FILE
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(description form png)

bash "$root/scripts/build.sh" fuzz
out="$root/build/fuzz"
mkdir -p "$out/findings"

for t in "${targets[@]}"; do
  seeds="$out/seeds/$t"
  rm -rf "$seeds"
  mkdir -p "$seeds" "$out/corpus/$t"
  case "$t" in
    description|form)
      cp "$root"/tests/fuzz/corpus/description/* "$seeds/"
      cp "$root/src/ufZembrik.dfm" "$seeds/"
      [ -f "$out/generated/ufZembrik.built.dfm" ] && cp "$out/generated/ufZembrik.built.dfm" "$seeds/"
      dict="$root/tests/fuzz/description.dict" ;;
    png)
      cp "$root"/tests/fuzz/corpus/png/* "$seeds/"
      cp "$root/src/res/Header.png" "$seeds/"
      # The icon's 256-pixel image is a PNG stream of its own.
      /usr/bin/python3 - "$root/src/res/Zembrik.ico" "$seeds/icon-256.png" <<'PY'
import struct, sys
ico = open(sys.argv[1], "rb").read()
count = struct.unpack_from("<H", ico, 4)[0]
for i in range(count):
    size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
    if ico[offset:offset + 8] == b"\x89PNG\r\n\x1a\n":
        open(sys.argv[2], "wb").write(ico[offset:offset + size])
PY
      dict="$root/tests/fuzz/png.dict" ;;
    *) echo "unknown fuzz target $t" >&2; exit 2 ;;
  esac
  rm -f "$out/findings/$t-"*
  echo "== fuzzing $t for $seconds s"
  log="$out/fuzz-$t.log"
  status=0
  "$out/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="$dict" -artifact_prefix="$out/findings/$t-" "$out/corpus/$t" "$seeds" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz target $t found a fault (exit $status); the input is in $out/findings/, the log in $log" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)|INITED' "$log" || true
done
