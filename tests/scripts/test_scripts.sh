#!/usr/bin/env bash
# The test command's own machinery, with stand-ins where the real thing takes
# minutes (run by scripts/test.sh; needs no root):
# - scripts/steps.sh: a failing step is recorded and the next one runs; a
#   step fails at its first failing command; a skip and every "NOT TESTED"
#   are listed; a command that fails between steps, or a signal, still ends
#   with the summary, the background jobs told to end and their logs shown;
# - scripts/e2e-run.sh: every early end writes its reason into the summary
#   file (a missing program, a prefix that is not known, a lock held by
#   another run, a display that did not start); stopped by a signal, it ends
#   its groups and holds no lock;
# - scripts/pictures.sh waits for the design prefix's lock as a run does;
# - scripts/wine-env.sh turns off Wine's menu builder: a shortcut made in the
#   design prefix leaves the home as it was;
# - test_root.sh's go-ahead through a FIFO fails, rather than waits for ever,
#   where no command reads it (tests/scripts/fifo.sh);
# - scripts/wine-prefix.sh's identity of a prefix is compared by value,
#   whatever locale wrote it;
# - scripts/bench-passes.sh writes no table when a pass of the benchmark
#   fails or gives a partial one; benchmarks/check_budget.py fails a count
#   over its budget.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
mkdir -p "$root/build"
scratch="$(mktemp -d "$root/build/scripts-test.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
failures=()
fail() { failures+=("$1"); echo "FAIL: $1"; }
marker="zembrik-steps-test-$$-$RANDOM"

echo "== steps.sh: failures recorded, the rest still run, the summary always"
cat >"$scratch/command.sh" <<SCRIPT
set -euo pipefail
source "$root/scripts/steps.sh"
steps_begin "$scratch/steps"
two_commands() { false; echo "after the failure" >"$scratch/reached"; }
background "a job that ends" bash -c 'echo "the first job ran"; exit 3'
background "a long job" bash -c 'echo "the long job began"; exec -a $marker-job sleep 600'
step "a step that fails" two_commands
step "a step that passes" bash -c 'echo "NOT TESTED: a part of it"; touch "$scratch/passed"'
step "a step that skips" bash -c 'echo "not here"; exit 77'
step "a step with much output" bash -c 'seq -f "line %g of its output" 2000; echo "NOT TESTED: its last line"'
if [ "\${1:-}" = signal ]; then step "a step that is stopped" bash -c 'exec -a $marker-step sleep 600'; fi
false
step "a step after the failure" true
SCRIPT
# The summary must hold what a step printed last, however late what shows the
# output gets to it (on a loaded machine, or behind a slow terminal): here a
# tee that starts a second late.
mkdir -p "$scratch/slow"
printf '#!/bin/sh\nsleep 1\nexec /usr/bin/tee "$@"\n' >"$scratch/slow/tee"
chmod +x "$scratch/slow/tee"
PATH="$scratch/slow:$PATH" timeout 120 bash "$scratch/command.sh" >"$scratch/out" 2>&1 && fail "the command did not end non-zero"
out="$(cat "$scratch/out")"
[ ! -e "$scratch/reached" ] || fail "a step went on after its first failing command"
[ -e "$scratch/passed" ] || fail "the step after a failed one did not run"
for line in "FAILED: a step that fails (exit code 1" "SKIPPED: a step that skips: skipped (not here)" \
            "a step that passes: NOT TESTED: a part of it" "a step with much output: NOT TESTED: its last line" \
            "FAILED: the test command itself ended early with code 1" \
            "FAILED: the background job: a long job (ended unfinished" "the long job began" \
            "FAILED: the background job: a job that ends (exit code 3" "the first job ran" "in all"; do
  grep -qF -- "$line" <<<"$out" || fail "the summary lacks: $line"
done
grep -q "a step after the failure" <<<"$out" && fail "the command went on after a failure between steps"
pgrep -f "^$marker" >/dev/null && fail "a background job still runs"

echo "== steps.sh: stopped by a signal"
rm -f "$scratch/passed"
bash "$scratch/command.sh" signal >"$scratch/out" 2>&1 & command=$!
for _ in $(seq 200); do pgrep -f "^$marker-step" >/dev/null && break; sleep 0.1; done
pgrep -f "^$marker-step" >/dev/null || fail "the step to stop did not start"
kill -TERM "$command"
timeout 60 tail --pid="$command" -f /dev/null || fail "the command did not end within 60 s of the signal"
out="$(cat "$scratch/out")"
grep -qF "FAILED: a step that is stopped: stopped unfinished" <<<"$out" || fail "the stopped step is not in the summary"
grep -qF "== summary" <<<"$out" || fail "no summary after the signal"
pgrep -f "^$marker" >/dev/null && fail "the stopped step or a job still runs"

echo "== e2e-run.sh: every early end says why in the summary"
source "$root/scripts/wine-env.sh"
driver="$scratch/e2e_tests.exe"
: >"$driver"
e2e() { XDG_CACHE_HOME="$scratch/cache" ZEMBRIK_E2E_SUMMARY="$scratch/summary" ZEMBRIK_E2E_LOCK_WAIT=1 "$@" \
          bash "$root/scripts/e2e-run.sh" "$driver" >"$scratch/e2e.out" 2>&1; }
expect_reason() { # WHAT TEXT: the summary holds TEXT
  if [ ! -s "$scratch/summary" ]; then cat "$scratch/e2e.out"; fail "$1: nothing in the summary"
  elif ! grep -qF "$2" "$scratch/summary"; then cat "$scratch/summary"; fail "$1: the summary does not say \"$2\""; fi
  rm -f "$scratch/summary"
}
mkdir -p "$scratch/no programs"
e2e env ZEMBRIK_E2E_PREFIXES=design ZEMBRIK_E2E_PROGRAMS="$scratch/no programs" && fail "a run without programs passed"
expect_reason "no programs" "no $scratch/no programs/Zembrik.exe"
e2e env ZEMBRIK_E2E_PREFIXES=nosuch && fail "a run in an unknown prefix passed"
expect_reason "an unknown prefix" "unknown prefix nosuch"
mkdir -p "$scratch/cache/zembrik"
# Another run's lock, held by this shell (a holder in the background would
# outlive the test, and keep its output open).
exec {held}>"$scratch/cache/zembrik/e2e-plain.lock"
flock "$held"
e2e env ZEMBRIK_E2E_PREFIXES=plain {held}>&- && fail "a run whose prefix another run holds passed"
expect_reason "a lock held by another run" "another end-to-end run holds"
exec {held}>&-

# pictures.sh takes its pictures in the end-to-end tests' design prefix, and
# ends every program there: it waits for that prefix's lock as a run does,
# and gives up, saying so, before it makes or touches a prefix.
if [ "$ZEMBRIK_ARCH" = i686 ]; then
  exec {held}>"$scratch/cache/zembrik/e2e-design.lock"
  flock "$held"
  code=0
  XDG_CACHE_HOME="$scratch/cache" ZEMBRIK_E2E_LOCK_WAIT=1 timeout 100 bash "$root/scripts/pictures.sh" --check \
    >"$scratch/pictures.out" 2>&1 {held}>&- || code=$?
  exec {held}>&-
  if [ "$code" -eq 0 ] || [ "$code" -eq 124 ] || ! grep -qF "another end-to-end run holds" "$scratch/pictures.out"; then
    tail -n 5 "$scratch/pictures.out"; fail "pictures.sh did not stop at the design prefix's lock (exit code $code)"
  fi
  made="$(cd "$scratch/cache/zembrik" && ls -d wine-* 2>/dev/null || true)"
  [ -z "$made" ] || fail "pictures.sh made prefixes while another run held the design prefix: $made"
else
  echo "NOT TESTED: pictures.sh waits for the design prefix's lock (it takes pictures of the 32-bit product only)"
fi

if [ "$(zembrik_wine_major)" = 8 ]; then
  # As a user who is not root, the other generation is skipped (ctest's 77),
  # with nothing in the summary.
  code=0
  ( id() { echo 1000; }; export -f id; e2e env ZEMBRIK_WINE=10 ) || code=$?
  [ "$code" -eq 77 ] || { cat "$scratch/e2e.out"; fail "Wine 10 as a user who is not root: exit code $code, not 77"; }
  [ ! -s "$scratch/summary" ] || fail "a skipped run wrote a failure into the summary"
  rm -f "$scratch/summary"
fi

echo "== e2e-run.sh: a display that did not start; stopped by a signal, it ends both groups and holds no lock"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/zembrik"
built="$root/build/x86_64/e2e_tests.exe"
if [ "$(zembrik_wine_major)" = 8 ] && [ -f "$built" ] && [ -f "$root/build/$ZEMBRIK_ARCH/Zembrik_probe.exe" ] &&
   [ -d "$cache/wine-e2e-x86_64/drive_c" ] && [ -d "$cache/wine-e2e-zhtw-x86_64/drive_c" ]; then
  # A display that does not start: xvfb-run fails before its command runs.
  mkdir -p "$scratch/no-display"
  printf '#!/bin/sh\necho "xvfb-run: the display did not start" >&2\nexit 1\n' >"$scratch/no-display/xvfb-run"
  chmod +x "$scratch/no-display/xvfb-run"
  PATH="$scratch/no-display:$PATH" ZEMBRIK_E2E_SUMMARY="$scratch/summary" ZEMBRIK_E2E_PREFIXES=design \
    bash "$root/scripts/e2e-run.sh" "$built" --gtest_filter="$marker.*" >"$scratch/e2e.out" 2>&1 &&
    fail "a run whose display did not start passed"
  expect_reason "a display that did not start" "the prefixes design: xvfb-run ended with code 1 before their tests ran"

  ZEMBRIK_E2E_SUMMARY="$scratch/summary" ZEMBRIK_E2E_PREFIXES="design zhtw" \
    bash "$root/scripts/e2e-run.sh" "$built" --gtest_filter="Countdown.*:$marker.*" >"$scratch/e2e.out" 2>&1 & run=$!
  # Both groups' drivers running: this run's, by the name in their filter.
  drivers() { pgrep -fc -- "--gtest_filter=Countdown.\*:$marker" || true; }
  for _ in $(seq 600); do [ "$(drivers)" -ge 2 ] && break; sleep 0.2; done
  [ "$(drivers)" -ge 2 ] || { cat "$scratch/e2e.out"; fail "the two groups' drivers did not start"; }
  kill -TERM "$run"
  timeout 60 tail --pid="$run" -f /dev/null || fail "e2e-run.sh did not end within 60 s of the signal"
  sleep 1
  [ "$(drivers)" -eq 0 ] || fail "a driver still runs after the signal"
  for p in design zhtw; do
    flock -n "$cache/e2e-$p.lock" true || fail "the lock of the $p prefix is still held"
  done
  expect_reason "a signal" "stopped by a signal"
else
  echo "NOT TESTED: e2e-run.sh without a display, and stopped by a signal (needs the builds and the design and zhtw prefixes of Wine 8)"
fi

echo "== Wine's menu builder is off: a shortcut in the Start menu leaves the home alone"
# A shortcut made in the design prefix's Start menu, as an installer makes
# one, in the environment that scripts/wine-env.sh gives Wine: the shortcut is
# made in the prefix, and nothing is written into the home (the menu builder
# would mirror it there as .desktop, .menu and icon files).
if [ "$(zembrik_wine_major)" = 8 ] && [ -d "$cache/wine-e2e-x86_64/drive_c" ]; then
  home="$scratch/home"
  mkdir -p "$home"
  cat >"$scratch/shortcut.js" <<'EOF'
var shell = new ActiveXObject("WScript.Shell");
var menu = shell.Environment("PROCESS").Item("APPDATA") + "\\Microsoft\\Windows\\Start Menu\\Programs";
var link = shell.CreateShortcut(menu + "\\" + WScript.Arguments(0) + ".lnk");
link.TargetPath = "C:\\windows\\notepad.exe";
link.Save();
EOF
  # Under the prefix's lock, which nothing that runs Wine inherits (-o), from
  # a Wine server of its own (one that a stopped run left behind is ended
  # first), and bounded.
  flock -o -w "${ZEMBRIK_E2E_LOCK_WAIT:-600}" "$cache/e2e-design.lock" timeout 120 \
    env -u WINEDLLOVERRIDES -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" bash -c '
    source "$1/scripts/wine-env.sh"
    zembrik_use_prefix "$2"
    "$WINESERVER" -k 2>/dev/null || true
    code=0
    "$WINE" cscript //nologo "$3" "$4" || code=$?
    "$WINESERVER" -w
    made="$(find "$WINEPREFIX/drive_c/users" -name "$4.lnk")"
    [ -n "$made" ] || { echo "no shortcut in the Start menu"; code=1; }
    find "$WINEPREFIX/drive_c/users" -name "$4.lnk" -delete
    exit "$code"' _ "$root" "$cache/wine-e2e-x86_64" "Z:${scratch//\//\\}\\shortcut.js" "$marker" ||
    fail "the shortcut was not made in the prefix, or Wine did not end within 120 s"
  left="$(cd "$home" && find . -mindepth 1 | head -n 5)"
  [ -z "$left" ] || fail "Wine wrote into the home: ${left//$'\n'/ }"
else
  echo "NOT TESTED: Wine's menu builder off (needs the design prefix of Wine 8)"
fi
# A caller's own overrides are kept, the menu builder's added.
[ "$(WINEDLLOVERRIDES="d3d11=n" bash -c 'source "$1/scripts/wine-env.sh"; echo "$WINEDLLOVERRIDES"' _ "$root")" = \
  "d3d11=n;winemenubuilder.exe=d" ] || fail "a caller's WINEDLLOVERRIDES does not turn off the menu builder"

echo "== a go-ahead through a FIFO (test_root.sh's), bounded"
# The command at the FIFO's other end reads it; one that failed before it
# opened the FIFO leaves the sender failing within its bound, not waiting
# for ever (the outer timeout stands for "for ever").
source "$root/tests/scripts/fifo.sh"
mkfifo "$scratch/go"
( read -r go <"$scratch/go"; echo "$go" >"$scratch/got" ) & reader=$!
fifo_send "$scratch/go" "go ahead" 10 || fail "fifo_send did not reach the command that reads the FIFO"
wait "$reader"
[ "$(cat "$scratch/got")" = "go ahead" ] || fail "the command read \"$(cat "$scratch/got")\" from the FIFO"
code=0 start=$SECONDS
timeout 20 bash -c 'source "$1"; fifo_send "$2" "go ahead" 1' _ "$root/tests/scripts/fifo.sh" "$scratch/go" || code=$?
if [ $((SECONDS - start)) -ge 20 ]; then fail "fifo_send waited for ever for a reader that never came"
elif [ "$code" -eq 0 ]; then fail "fifo_send succeeded with no one reading the FIFO"; fi

echo "== a prefix's identity, by value whatever locale wrote it"
user="教師一"
for writer in C C.UTF-8; do
  mkdir -p "$scratch/prefix-$writer"
  LC_ALL=$writer bash -c 'printf "export LANG=zh_TW.UTF-8 LC_ALL=zh_TW.UTF-8\nexport USER=%q\n" "$1"' _ "$user" \
    >"$scratch/prefix-$writer/.zembrik-env"
  [ "$(zembrik_prefix_identity "$scratch/prefix-$writer")" = "$(zembrik_identity_values zh_TW.UTF-8 "$user")" ] ||
    fail "a prefix written under LC_ALL=$writer is taken for another user"
done
[ "$(zembrik_prefix_identity "$scratch/prefix-C")" != "$(zembrik_identity_values zh_TW.UTF-8 "教師二")" ] ||
  fail "another user's prefix is taken for this one"
[ "$(zembrik_prefix_identity "$scratch/nothing")" = "$(zembrik_identity_values "" "")" ] ||
  fail "a prefix without a locale or a user is not the plain one"

echo "== bench-passes.sh: a failing or partial pass leaves no table"
# A stand-in bench.exe for each way a pass can go wrong, run through
# stand-ins of wine (which runs the program itself), the wineserver and the
# damage listener.
mkdir -p "$scratch/bench"
printf '#!/bin/sh\nexec "$@"\n' >"$scratch/bench/wine"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bench/wineserver"
printf '#!/bin/bash\nexec -a %s sleep 30\n' "$marker-listener" >"$scratch/bench/listener"
cat >"$scratch/bench/bench.exe" <<'STANDIN'
#!/bin/sh
# $how: ok, timed (the timed pass fails half way), requests (the traced run
# does not complete), partial (the requests' pass ends 0 without its last table)
if [ "$1" != --requests ]; then
  printf '| measure | program | bare window | ratio |\r\n|---|---|---|---|\r\n'
  [ "$how" = timed ] && { echo "bench: a launch failed" >&2; exit 1; }
  printf "| bare window's bare count, drawing no text (one count): tick lateness | - | - | - |\r\n"
  printf '\n## Resident memory\n\n| all mappings | 1 KB |\n'
  exit 0
fi
[ "$how" = requests ] && { echo "bench: a traced run did not complete" >&2; exit 1; }
printf '## Wine server requests, step by step\n\n| one tick of a count (mean of 5) | 12 | 12 | 1.00 | 12 |\n'
[ "$how" = partial ] && exit 0
printf '\n### Exit: the requests by type\n\n| all | 1 | 1 |\n'
STANDIN
chmod +x "$scratch/bench/"*
for how in timed requests partial ok; do
  echo "an old table" >"$scratch/bench/table.md"
  code=0
  how=$how WINE="$scratch/bench/wine" WINESERVER="$scratch/bench/wineserver" out="$scratch/bench" runs=1 \
    listener="$scratch/bench/listener" damage="$scratch/bench/damage.log" table="$scratch/bench/table.md" \
    timeout 60 bash "$root/scripts/bench-passes.sh" >"$scratch/bench/out" 2>&1 || code=$?
  if [ "$how" = ok ]; then
    [ "$code" -eq 0 ] || fail "bench-passes.sh failed on passes that succeeded: $(cat "$scratch/bench/out")"
    grep -q "### Exit: the requests by type" "$scratch/bench/table.md" 2>/dev/null ||
      fail "bench-passes.sh wrote no whole table from passes that succeeded"
    grep -q $'\r' "$scratch/bench/table.md" && fail "bench-passes.sh kept the carriage returns"
  else
    [ "$code" -ne 0 ] || fail "bench-passes.sh ended 0 when the $how pass failed"
    [ ! -e "$scratch/bench/table.md" ] || fail "bench-passes.sh left a table when the $how pass failed"
  fi
  [ ! -e "$scratch/bench/table.md.partial" ] || fail "bench-passes.sh left its partial table ($how)"
done
pgrep -f "^$marker-listener" >/dev/null && fail "bench-passes.sh left its damage listener running"

echo "== check_budget.py: the program held to the floor's count plus its budget"
cat >"$scratch/budget.txt" <<'BUDGET'
# generation step accepted margin
8 start-up 19 0
8 tick 0 0.4
8 exit 2 0
BUDGET
budget_table() {
  printf '| step | program | floor made of the same windows | ratio | bare window drawing the time text |\n|---|---|---|---|---|\n'
  printf '| start-up: launch to a settled window | %s | 2079 | 1.01 | 1681 |\n' "$1"
  printf '| one tick of a count (mean of 5) | %s | 12.0 | 1.00 | 12.0 |\n' "$2"
  [ -z "$3" ] || printf '| exit after a close request | %s | 186 | 1.01 | 112 |\n' "$3"
}
for case in "2098 12.0 188 0" "2094 12.0 188 0" "2099 12.0 188 1" "2098 13.0 188 1" "2098 12.2 188 0" "2098 12.0 189 1" "2098 12.0 '' 1"; do
  eval "set -- $case"
  budget_table "$1" "$2" "$3" >"$scratch/budget-table.md"
  code=0
  /usr/bin/python3 "$root/benchmarks/check_budget.py" "$scratch/budget.txt" 8 "$scratch/budget-table.md" >"$scratch/budget-out" 2>&1 || code=$?
  [ "$code" -eq "$4" ] || fail "check_budget.py ended $code, not $4, for start-up $1, a tick $2, exit ${3:-missing}: $(cat "$scratch/budget-out")"
done
/usr/bin/python3 "$root/benchmarks/check_budget.py" "$scratch/budget.txt" 10 "$scratch/budget-table.md" >/dev/null 2>&1 &&
  fail "check_budget.py passed a generation that has no budget"

if [ ${#failures[@]} -gt 0 ]; then
  echo "== test failures of the scripts"; printf '  - %s\n' "${failures[@]}"; exit 1
fi
echo "== the scripts' tests: all passed"
