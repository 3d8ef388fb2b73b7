#!/usr/bin/env bash
# Runs the end-to-end driver under Wine on a virtual display.
#   e2e-run.sh PATH/TO/e2e_tests.exe [gtest options]
#
# The prefixes (made once, kept under ~/.cache/zembrik/), all with Wine-drawn
# frames, are the rows of tests/e2e/prefixes.txt: each row gives a prefix's
# generations of Wine, its wine-prefix.sh settings, what the driver is told
# of it, its tests and its group (scripts/e2e-prefixes.sh reads them).
# With gtest options given, only the design prefix runs, unless
# ZEMBRIK_E2E_PREFIXES names the prefixes to use ("design plain dpi120 styled");
# without either, every row of this generation runs.
#
# A failing run ends with a list of what failed, added to $ZEMBRIK_E2E_SUMMARY
# when that names a file (runs side by side may add to the same one); a run
# that ends before its tests adds its reason.
#
# ZEMBRIK_WINE=10 runs all of it under Debian 13's Wine 10, inside the root
# that scripts/setup-root.sh makes (its prefixes are kept in the root's own
# cache); the default is this machine's Wine 8.
#
# A small X client counts the bells rung on the display; the driver reads its
# log (ZEMBRIK_BELL_LOG) to hear the program's alert sound.
#
# ZEMBRIK_E2E_PROGRAMS names another directory of programs under test (with
# Zembrik_probe.exe, e2e_time_texts.exe and e2e_form_state.exe): build/clang-i686 tests clang's
# build of the product.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/wine-env.sh"
source "$root/scripts/e2e-prefixes.sh"

# Adds lines (standard input) to the summary file, if there is one.
add_to_summary() {
  if [ -n "${ZEMBRIK_E2E_SUMMARY:-}" ]; then
    mkdir -p "$(dirname "$ZEMBRIK_E2E_SUMMARY")"
    ( flock 3; cat >&3 ) 3>>"$ZEMBRIK_E2E_SUMMARY"
  else
    cat >/dev/null
  fi
}
# Every early end says why, there too.
give_up() {
  echo "$1" >&2
  told=yes
  echo "e2e-run.sh (Wine $ZEMBRIK_WINE${ZEMBRIK_E2E_PREFIXES:+, $ZEMBRIK_E2E_PREFIXES}): $1" | add_to_summary
  exit "${2:-1}"
}
told=""
# Whatever else ends the run early (a failed command under set -e) is
# reported as such.
trap 'code=$?; if [ "$code" -ne 0 ] && [ -z "$told" ] && [ "$code" -ne 77 ]; then
        echo "e2e-run.sh (Wine $ZEMBRIK_WINE${ZEMBRIK_E2E_PREFIXES:+, $ZEMBRIK_E2E_PREFIXES}): ended with code $code before its tests ran" | add_to_summary
      fi' EXIT

# The chosen generation of Wine (ZEMBRIK_WINE), in a root of its own if need be.
if [ "$(zembrik_wine_major)" != "$ZEMBRIK_WINE" ] && [ -z "${ZEMBRIK_ROOT:-}" ] && [ "$(id -u)" -ne 0 ]; then
  echo "skipped: Wine $ZEMBRIK_WINE runs in a root of its own, which only root can enter" >&2; exit 77
fi
if [ "$(zembrik_wine_major)" != "$ZEMBRIK_WINE" ] && [ -z "${ZEMBRIK_ROOT:-}" ]; then
  zembrik_make_root || give_up "the root of Wine $ZEMBRIK_WINE could not be made"
fi
zembrik_generation "$0" "$@"
# --prefixes-only makes the prefixes that a run without options uses, and no
# more (the test command has them made while it builds).
prefixes_only=""
if [ "${1:-}" = --prefixes-only ]; then
  prefixes_only=yes; driver=e2e_tests.exe
else
  [ $# -gt 0 ] || give_up "usage: e2e-run.sh PATH/TO/e2e_tests.exe [gtest options] | --prefixes-only" 2
  [ -f "$1" ] || give_up "no driver $1: build it first (scripts/build.sh x86_64 -DZEMBRIK_E2E=ON)"
  driver="$(realpath "$1")"
fi
shift
cache="${XDG_CACHE_HOME:-$HOME/.cache}/zembrik"

prefixes="${ZEMBRIK_E2E_PREFIXES:-}"
if [ -z "$prefixes" ]; then
  if [ $# -gt 0 ]; then prefixes=design; else prefixes="$(zembrik_prefixes_of "$ZEMBRIK_WINE" | tr '\n' ' ')"; fi
fi
mapfile -t all_prefixes < <(zembrik_prefix_names)
for p in $prefixes; do
  case " ${all_prefixes[*]} " in
    *" $p "*) ;;
    *) give_up "unknown prefix $p: the prefixes are the rows of tests/e2e/prefixes.txt (${all_prefixes[*]})" 2 ;;
  esac
  case " $(zembrik_prefix_field "$p" 2) " in
    *" $ZEMBRIK_WINE "*) ;;
    *) give_up "the $p prefix does not run under Wine $ZEMBRIK_WINE (tests/e2e/prefixes.txt)" 2 ;;
  esac
done

# One run at a time in each prefix: a run stops the prefix's Wine server at
# its end. Runs in other prefixes go side by side. The locks are taken in one
# order, so that runs wanting several cannot wait for each other, and they
# stay with this runner: nothing it starts inherits them, so a Wine server or
# a display left behind by a killed run holds none.
mkdir -p "$cache"
lock_fds=()
for p in "${all_prefixes[@]}"; do
  case " $prefixes " in *" $p "*) ;; *) continue ;; esac
  exec {fd}>"$cache/e2e-$p.lock"
  lock_fds+=("$fd")
  if ! flock -w "${ZEMBRIK_E2E_LOCK_WAIT:-600}" "$fd"; then
    give_up "another end-to-end run holds $cache/e2e-$p.lock"
  fi
done
close_locks() { local fd; for fd in "${lock_fds[@]}"; do eval "exec $fd>&-"; done; }

if [ -z "$prefixes_only" ]; then
  # The programs under test: those of the build that this machine runs
  # (scripts/wine-env.sh), which need not be the driver's own.
  programs="$(dirname "$driver")"
  if [ "$ZEMBRIK_ARCH" = i686 ]; then programs="$root/build/i686"; fi
  programs="${ZEMBRIK_E2E_PROGRAMS:-$programs}"
  for exe in Zembrik.exe Zembrik_probe.exe; do
    if [ ! -f "$programs/$exe" ]; then
      give_up "no $programs/$exe: build it first (scripts/build.sh $ZEMBRIK_ARCH -DZEMBRIK_PROBE=ON)"
    fi
  done
  export ZEMBRIK_E2E_PROGRAM_DIR="Z:${programs//\//\\}"
  zembrik_route_note
  echo "programs under test: $programs"
  file -b "$programs/Zembrik.exe"

  # Built for the system that runs it: here, or the root of another generation.
  listener="$(dirname "$driver")/bell_listener-$(. /etc/os-release && echo "$VERSION_CODENAME")"
  if [ ! -x "$listener" ] || [ "$root/tests/e2e/bell_listener.c" -nt "$listener" ]; then
    cc -O2 -Wall -Wextra -o "$listener" "$root/tests/e2e/bell_listener.c" -lX11 ||
      give_up "the bell listener did not build"
  fi
fi

# wine-prefix.sh, without this run's locks (the Wine servers it starts may
# outlive it by a moment).
make_prefix() { ( close_locks; exec bash "$root/scripts/wine-prefix.sh" "$@" ); }
for p in $prefixes; do
  mapfile -t settings < <(zembrik_prefix_settings "$p" "$(basename "$driver")")
  make_prefix "$(zembrik_prefix_dir "$p")" "${settings[@]}" || give_up "the $p prefix could not be made"
done
if [ -n "$prefixes_only" ]; then exit 0; fi

# Two groups of prefixes run side by side, each on a virtual display of its
# own with its own bell listener (the prefixes' Wine servers are their own
# anyway): the design prefix and its variants, and the Chinese and the scaled
# ones. ZEMBRIK_E2E_JOBS=1 runs them one after the other.
groups=("" "")
for p in $prefixes; do
  groups[$(zembrik_prefix_field "$p" 6)]+=" $p"
done
if [ "${ZEMBRIK_E2E_JOBS:-2}" -lt 2 ] || [ -z "${groups[0]}" ] || [ -z "${groups[1]}" ]; then
  groups=("$prefixes")
fi

work="$(mktemp -d --suffix=.e2e)"
told=yes   # from here on the run writes its own summary
trap 'rm -rf "$work"' EXIT
export root driver listener cache
# One group of prefixes on a display of its own: run_group N PREFIXES [gtest options].
run_group() {
  local n="$1" group="$2"; shift 2
  # Each generation and group starts its search for a free display elsewhere,
  # so that runs started together do not pick the same one.
  local lead="${group# }" i=0
  lead="${lead%% *}"
  while [ "${all_prefixes[$i]}" != "$lead" ]; do i=$((i + 1)); done
  local first=$(( 100 + 40 * (ZEMBRIK_WINE == 10) + 5 * i ))
  close_locks
  bells="$work/bells-$n" group_summary="$work/summary-$n" prefixes="$group" \
  exec xvfb-run -a -n "$first" -s "-screen 0 2560x1440x24" bash -c '
  set -u
  source "$root/scripts/wine-env.sh"
  : >"$bells"
  coproc LISTENER { exec "$listener" "$bells"; }
  if ! read -r -t 10 ready <&"${LISTENER[0]}" || [ "$ready" != ready ]; then
    echo "the bell listener did not start" | tee -a "$group_summary" >&2; exit 1
  fi
  export ZEMBRIK_BELL_LOG="$bells"
  rc=0
  source "$root/scripts/e2e-prefixes.sh"
  for p in $prefixes; do
    unset $(zembrik_prefix_driver_keys)
    # The prefix, with the locale and user it was made for, and what its row
    # tells the driver of it.
    zembrik_use_prefix "$(zembrik_prefix_dir "$p")"
    while IFS= read -r setting; do export "$setting"; done < <(zembrik_prefix_driver_env "$p")
    filter=(--gtest_filter="$(zembrik_prefix_filter "$p" "$ZEMBRIK_WINE")")
    echo "== end-to-end tests in the $p prefix"
    "$WINESERVER" -p 60
    "$WINE" cmd /c exit >/dev/null 2>&1 || true
    code=0
    log="$(mktemp --suffix=.e2e.log)"
    # --foreground: the driver stays in the group, where a signal to the run reaches it.
    timeout --foreground -k 10 1200 "$WINE" "$driver" --gtest_color=no "${filter[@]}" "$@" 2>&1 | tee "$log"
    code=${PIPESTATUS[0]}
    "$WINESERVER" -k || true
    "$WINESERVER" -w || true
    if [ "$code" -ne 0 ]; then
      rc=$code
      # What failed, gathered where the end of the output shows it.
      {
        echo "the $p prefix: exit code $code"
        grep -E "^\[  FAILED  \] [A-Za-z]" "$log" | sed "s/\r$//; s/ (.*//" | sort -u || true
        # and why: each failed check with the lines that explain it (the
        # first 80 lines of them), since a log shown in part may lose them
        echo "  the failed checks:"
        tr -d "\r" <"$log" | awk "/: Failure\$/ { on = 1 } /^\[ / { on = 0 } on { print \"    \" \$0 }" | head -n 80
        if ! grep -q "^\[  PASSED  \]" "$log"; then
          echo "  the driver did not finish; its last lines:"; tail -n 5 "$log" | tr -d "\r"
        fi
      } >>"$group_summary"
    fi
    rm -f "$log"
  done
  kill "$LISTENER_PID" 2>/dev/null || true
  exit $rc
' _ "$@"
}

# Each group runs in a process group of its own (job control), so that a
# signal to this runner ends everything a group started: its display, its
# bell listener, the driver and the programs under test. The runner waits
# for them in the background, where a signal reaches it at once.
group_pids=()
stop_groups() {
  local pid p _
  trap - TERM INT HUP
  for p in $prefixes; do WINEPREFIX="$(zembrik_prefix_dir "$p")" "$WINESERVER" -k 2>/dev/null || true; done
  for pid in "${group_pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for _ in $(seq 100); do
    local alive=""
    for pid in "${group_pids[@]}"; do kill -0 -- "-$pid" 2>/dev/null && alive=yes; done
    [ -n "$alive" ] || break
    sleep 0.1
  done
  for pid in "${group_pids[@]}"; do kill -KILL -- "-$pid" 2>/dev/null || true; done
  echo "e2e-run.sh (Wine $ZEMBRIK_WINE, $prefixes): stopped by a signal; its tests were ended" | add_to_summary
  rm -rf "$work"
  exit 143
}
trap stop_groups TERM INT HUP
set -m
if [ ${#groups[@]} -eq 1 ]; then
  run_group 0 "${groups[0]}" "$@" &
  group_pids+=($!)
else
  # The second group's output follows the first's, whole.
  run_group 0 "${groups[0]}" "$@" &
  group_pids+=($!)
  run_group 1 "${groups[1]}" "$@" >"$work/output-1" 2>&1 &
  group_pids+=($!)
fi
set +m
rc=0
for i in "${!group_pids[@]}"; do
  code=0
  wait "${group_pids[$i]}" || code=$?
  [ "$code" -eq 0 ] || rc=$code
  # A group that failed without a word of its own ended before its tests:
  # xvfb-run, or the display it starts, failed.
  if [ "$code" -ne 0 ] && [ ! -s "$work/summary-$i" ]; then
    echo "the prefixes ${groups[$i]# }: xvfb-run ended with code $code before their tests ran (its output is above)" >"$work/summary-$i"
  fi
done
[ ${#groups[@]} -eq 1 ] || cat "$work/output-1"
if [ $rc -ne 0 ]; then
  cat "$work"/summary-* >"$work/summary" 2>/dev/null || true
  echo "== end-to-end failures"; cat "$work/summary"
  add_to_summary <"$work/summary"
fi
exit $rc
