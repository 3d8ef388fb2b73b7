#!/usr/bin/env bash
# scripts/e2e-load.sh sums up its rounds: a stand-in for e2e-run.sh (which
# would take many minutes a round) prints what the real one prints, a
# different outcome each round:
#   round 1: both prefixes pass;
#   round 2: one test fails in design (gtest names it twice: once when it
#            fails, once in its closing list), another in zhtw, and the
#            runner's closing list names both again after the zhtw prefix;
#   round 3: the same design test fails again, and zhtw's driver is killed
#            before its closing line;
#   round 4: the run fails before any prefix runs.
# The table must count each test once per round, in its own prefix, say which
# driver did not finish and which round failed without a test, and the
# command must fail; the busy loops must be gone after it, and after a signal.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="$(mktemp -d /tmp/e2e-load-test.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
failures=()
fail() { failures+=("$1"); echo "FAIL: $1"; }

cat >"$scratch/runner" <<'EOF'
n=$(( $(cat "$STANDIN_COUNT" 2>/dev/null || echo 0) + 1 )); echo "$n" >"$STANDIN_COUNT"
echo "$*" >"$STANDIN_COUNT.args"
# the busy loops run while a round does
alive=0; for pid in $(cat "$ZEMBRIK_LOAD_DIR/loops"); do kill -0 "$pid" 2>/dev/null && alive=$((alive + 1)); done
echo "busy loops alive: $alive"
ok() { printf '[==========] 3 tests ran.\r\n[  PASSED  ] 3 tests.\r\n'; }
case $n in
  4) echo "no build/x86_64/Zembrik.exe: build it first"; exit 1 ;;
esac
echo "== end-to-end tests in the design prefix"
case $n in
  2|3) printf '[ RUN      ] Pictures.Icon\r\n[  FAILED  ] Pictures.Icon (310 ms)\r\n[  PASSED  ] 2 tests.\r\n[  FAILED  ] 1 test, listed below:\r\n[  FAILED  ] Pictures.Icon\r\n' ;;
  *) ok ;;
esac
echo "== end-to-end tests in the zhtw prefix"
case $n in
  2) printf '[  FAILED  ] Countdown.ResetWhileCounting (5 ms)\r\n[  PASSED  ] 2 tests.\r\n[  FAILED  ] Countdown.ResetWhileCounting\r\n' ;;
  3) printf '[ RUN      ] Closing.Close\r\n' ;;
  *) ok ;;
esac
# the runner's closing list, which names the failures again, under no prefix
if [ "$n" -eq 2 ]; then
  printf '== end-to-end failures\nthe design prefix: exit code 1\n[  FAILED  ] Pictures.Icon\nthe zhtw prefix: exit code 1\n[  FAILED  ] Countdown.ResetWhileCounting\n'
fi
[ "$n" -eq 1 ]
EOF

out="$scratch/out"
code=0
STANDIN_COUNT="$scratch/count" ZEMBRIK_LOAD_RUNNER="$scratch/runner" ZEMBRIK_LOAD_DIR="$scratch/logs" \
  bash "$root/scripts/e2e-load.sh" --rounds 4 --load 2 driver.exe --gtest_filter=X >"$out" 2>&1 || code=$?
cat "$out"
[ "$code" -ne 0 ] || fail "the command passed although three rounds failed"
expect() { grep -qxF -- "$1" "$scratch/logs/table" || fail "the table lacks: $1"; }
expect "rounds: 4, busy loops: 2, rounds that failed: 3"
expect "2/4  design  Pictures.Icon"
expect "1/4  zhtw  Countdown.ResetWhileCounting"
expect "1/4  zhtw  (the driver did not finish)"
expect "1/4  -  (the run failed before any prefix: exit 1)"
[ "$(grep -c . "$scratch/logs/table")" -eq 6 ] || fail "the table holds more than the header and its four lines"
grep -qxF "busy loops alive: 2" "$scratch/logs/round-1.log" || fail "the two busy loops did not run during a round"
[ "$(cat "$scratch/count.args")" = "driver.exe --gtest_filter=X" ] || fail "the round was not given the command's arguments"
for pid in $(cat "$scratch/logs/loops"); do
  if kill -0 "$pid" 2>/dev/null; then fail "busy loop $pid outlived the command"; fi
done

# Stopped by a signal (TERM, or INT as Ctrl-C sends it), it ends the round
# that runs and its busy loops at once, not when the round would have ended.
printf 'echo $$ >"%s"\nexec sleep 600\n' "$scratch/round.pid" >"$scratch/long-runner"
for signal in TERM INT; do
  rm -rf "$scratch/logs" "$scratch/round.pid"
  # (in a process group of its own, as a command started from a terminal is:
  # started in the background by a script, it would ignore INT)
  set -m
  ZEMBRIK_LOAD_RUNNER="$scratch/long-runner" ZEMBRIK_LOAD_DIR="$scratch/logs" \
    bash "$root/scripts/e2e-load.sh" --rounds 2 --load 2 driver.exe >"$out" 2>&1 & load=$!
  set +m
  for _ in $(seq 100); do [ -s "$scratch/round.pid" ] && break; sleep 0.1; done
  round="$(cat "$scratch/round.pid" 2>/dev/null || true)"
  [ -n "$round" ] || fail "$signal: the round did not start"
  kill "-$signal" "$load"
  timeout 10 tail --pid="$load" -f /dev/null || fail "$signal: e2e-load.sh still runs 10 s after the signal"
  sleep 0.5
  for pid in $round $(cat "$scratch/logs/loops"); do
    if kill -0 "$pid" 2>/dev/null; then fail "$signal: the round or a busy loop ($pid) outlived the signal"; kill "$pid"; fi
  done
  kill "$load" 2>/dev/null || true
  wait "$load" 2>/dev/null || true
done

if [ ${#failures[@]} -gt 0 ]; then
  echo "e2e-load.sh's test: ${#failures[@]} failed"; exit 1
fi
echo "e2e-load.sh's test: passed"
