#!/usr/bin/env bash
# Runs the end-to-end suite again and again under an artificial load, and sums
# up how often each test failed in each prefix:
#   e2e-load.sh [--rounds N] [--load L] PATH/TO/e2e_tests.exe [gtest options]
#
# The load is L busy loops (default: one for each core this command may use,
# so `taskset -c 0-11 bash scripts/e2e-load.sh ...` loads those twelve), as a
# busy CI machine would be. Each round is one run of scripts/e2e-run.sh with
# the same arguments and environment (ZEMBRIK_E2E_PREFIXES, ZEMBRIK_WINE ...).
# The rounds' logs and the table are kept in ZEMBRIK_LOAD_DIR (default: a new
# folder under /tmp, named at the start). Exits non-zero when any round failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds=5
load="$(nproc)"
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="${2:?--rounds N}"; shift 2 ;;
    --load) load="${2:?--load L}"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: e2e-load.sh [--rounds N] [--load L] PATH/TO/e2e_tests.exe [gtest options]" >&2; exit 2; }
# What runs one round (a stand-in in this script's own test).
run="${ZEMBRIK_LOAD_RUNNER:-$root/scripts/e2e-run.sh}"
dir="${ZEMBRIK_LOAD_DIR:-$(mktemp -d /tmp/zembrik-load.XXXXXX)}"
mkdir -p "$dir"
echo "e2e-load: $rounds rounds under $load busy loops; logs in $dir"

# A signal ends the round that runs (e2e-run.sh ends its tests on TERM) and
# the busy loops. The round runs in the background, so that the signal is
# taken at once rather than when the round ends.
loops=()
round=""
stop_load() {
  local pid
  if [ -n "$round" ]; then
    kill -TERM "$round" 2>/dev/null || true
    wait "$round" 2>/dev/null || true
    round=""
  fi
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${loops[@]}"; do wait "$pid" 2>/dev/null || true; done
  loops=()
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for ((i = 0; i < load; i++)); do
  bash -c 'while :; do :; done' &
  loops+=("$!")
done
echo "${loops[*]}" >"$dir/loops"

# Each round's failures, one line each: "ROUND PREFIX TEST".
failures="$dir/failures"
: >"$failures"
failed_rounds=0
for ((r = 1; r <= rounds; r++)); do
  log="$dir/round-$r.log"
  start=$SECONDS
  code=0
  bash "$run" "$@" >"$log" 2>&1 &
  round=$!
  wait "$round" || code=$?
  round=""
  # The prefix each line belongs to comes from the runner's headings; a
  # prefix whose driver never printed its closing line did not finish. The
  # runner's closing list of failures repeats them: it is not read.
  awk -v round="$r" -v code="$code" '
    { sub(/\r$/, "") }
    function close_prefix() {
      if (prefix != "" && !passed) print round, prefix, "(the driver did not finish)"
    }
    /^== end-to-end failures$/ { close_prefix(); prefix = ""; done = 1; next }
    done { next }
    /^== end-to-end tests in the .* prefix$/ {
      close_prefix(); prefix = $6; passed = 0; delete seen; next
    }
    /^\[  PASSED  \]/ { passed = 1 }
    /^\[  FAILED  \] [A-Za-z_0-9]+\.[A-Za-z_0-9\/]+/ {
      name = $4; if (!(name in seen)) { seen[name] = 1; print round, prefix, name; any = 1 }
    }
    END {
      close_prefix()
      if (code != 0 && !any && prefix == "") print round, "-", "(the run failed before any prefix: exit " code ")"
    }' "$log" >>"$failures"
  n="$(awk -v r="$r" '$1 == r' "$failures" | wc -l)"
  if [ "$code" -ne 0 ] || [ "$n" -ne 0 ]; then
    failed_rounds=$((failed_rounds + 1))
    [ "$n" -ne 0 ] || echo "$r - (exit code $code, no failed test named)" >>"$failures"
  fi
  echo "round $r of $rounds: exit code $code, $n failed, $((SECONDS - start)) s"
done
stop_load

{
  echo "rounds: $rounds, busy loops: $load, rounds that failed: $failed_rounds"
  if [ -s "$failures" ]; then
    echo "failures  prefix  test"
    awk '{ $1 = ""; sub(/^ /, ""); print }' "$failures" | sort | uniq -c |
      awk '{ n = $1; $1 = ""; sub(/^ /, ""); split($0, f, " "); p = f[1]; sub(/^[^ ]+ /, ""); printf "%d/%d  %s  %s\n", n, total, p, $0 }' total="$rounds"
  else
    echo "no test failed"
  fi
} | tee "$dir/table"
[ "$failed_rounds" -eq 0 ]
