# Sourced by scripts/test.sh: its steps, each run on its own and recorded, its
# background jobs, and the summary it always ends with.
#
#   steps_begin DIR        keeps the steps' logs in DIR; from here on the
#                          summary prints however the command ends (a failed
#                          command between steps, a signal)
#   step NAME COMMAND...   runs COMMAND (a program or a function, under
#                          set -e) as the step NAME, with its output shown and
#                          logged. A failure is recorded and the next step
#                          runs; exit code 77 means the step skipped itself
#                          (its last line says why); every line of its output
#                          that starts with "NOT TESTED: " is listed at the end.
#   background NAME COMMAND...  starts COMMAND in the background, its output
#                          logged; background_wait waits for every job, shows
#                          their logs and records those that failed.
#   step_failed TEXT / step_skipped TEXT   records a failure or a skip.
#   steps_watch_disk PATH...  samples the disk that PATH... hold together
#                          (du, every 15 s, hard links counted once) until
#                          the end; the summary then gives the peak and each
#                          step's peak and growth.
#
# Each step and job runs in a process group of its own: when the command is
# stopped, or ends early, whatever still runs is told to end (TERM, then KILL
# after 30 s) and its log is shown.

steps_failures=()
steps_skips=()
steps_untested=()
steps_times=()
steps_jobs=()     # "PID NAME" of the background jobs not yet waited for
steps_current=""  # the process group of the step that runs now
steps_current_name=""
steps_dir=""
steps_started=$SECONDS
steps_spans=()    # "START END" (epoch seconds) of each step, as steps_times
steps_watcher=""  # the process group of the disk sampler

step_failed() { steps_failures+=("$1"); }
step_skipped() { steps_skips+=("$1"); }

steps_begin() {
  steps_dir="$1"
  rm -rf "$steps_dir"; mkdir -p "$steps_dir"
  steps_started=$SECONDS
  trap 'steps_end' EXIT
  trap 'echo "== stopped by a signal"; exit 130' INT TERM HUP
}

# A name fit for a file.
steps_file() { printf '%s' "$1" | tr -c 'A-Za-z0-9._-' '_'; }

# The disk that the watched paths hold now, in bytes.
steps_disk_now() { du -scb --one-file-system "$@" 2>/dev/null | tail -n 1 | cut -f 1; }

steps_watch_disk() {
  set -m
  (
    trap 'exit 0' TERM
    while :; do
      echo "$(date +%s) $(steps_disk_now "$@")"
      sleep 15 & wait $!
    done
  ) >>"$steps_dir/disk.log" 2>/dev/null &
  steps_watcher=$!
  set +m
}

step() {
  local name="$1"; shift
  local log start code=0 line shown began
  began=$(date +%s)
  log="$steps_dir/step-$(printf '%02d' ${#steps_times[@]})-$(steps_file "$name").log"
  echo "== $name"
  start=$SECONDS
  # The step writes its log itself, so the log is whole the moment the step
  # ends, however slowly its output is shown: tail shows it as it grows, and
  # ends (after a last read) once the step has.
  : >"$log"
  set -m
  ( "$@" ) >"$log" 2>&1 &
  steps_current=$!
  steps_current_name="$name"
  set +m
  tail -n +1 -s 0.2 -f --pid="$steps_current" "$log" &
  shown=$!
  wait "$steps_current" || code=$?
  steps_current=""
  wait "$shown" || true
  steps_times+=("$(printf '%6d s  %s' $((SECONDS - start)) "$name")")
  steps_spans+=("$began $(date +%s)")
  if [ "$code" -eq 77 ]; then
    step_skipped "$name: skipped ($(tail -n 1 "$log"))"
  elif [ "$code" -ne 0 ]; then
    step_failed "$name (exit code $code; its output is above, and in $log)"
  fi
  while IFS= read -r line; do steps_untested+=("$name: NOT TESTED: $line"); done < <(sed -n 's/^NOT TESTED: //p' "$log")
  return 0
}

background() {
  local name="$1"; shift
  set -m
  ( "$@" ) >"$steps_dir/job-$(steps_file "$name").log" 2>&1 &
  steps_jobs+=("$! $name")
  set +m
}

# Shows a job's log, once.
steps_show_job() {
  echo "== the background job: $1"
  cat "$steps_dir/job-$(steps_file "$1").log" 2>/dev/null || true
}

background_wait() {
  local job pid name code
  for job in "${steps_jobs[@]}"; do
    pid="${job%% *}"; name="${job#* }"
    code=0; wait "$pid" || code=$?
    steps_show_job "$name"
    [ "$code" -eq 0 ] || step_failed "the background job: $name (exit code $code; its log is above)"
  done
  steps_jobs=()
}

# Ends the process group PID: TERM, then KILL if it still runs after 30 s.
steps_stop() {
  local pid="$1" _
  kill -TERM -- "-$pid" 2>/dev/null || return 0
  for _ in $(seq 300); do kill -0 -- "-$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL -- "-$pid" 2>/dev/null || true
}

# The disk samples' peak within [FROM, TO], and their growth over it, in GB
# ("PEAK GROWTH"); the last sample before FROM counts as the start.
steps_disk_span() {
  awk -v from="$1" -v to="$2" '
    $1 <= from { before = $2 }
    $1 >= from && $1 <= to { if ($2 > peak) peak = $2; last = $2; seen = 1 }
    END {
      if (before == "") before = seen ? 0 : last
      if (!seen) { peak = before; last = before }
      if (before > peak) peak = before
      printf "%.1f %+.1f", peak / 1e9, (last - before) / 1e9
    }' "$steps_dir/disk.log"
}

steps_summary() {
  local line i=0 span disk=""
  echo "== summary"
  [ -s "$steps_dir/disk.log" ] && disk=yes
  echo "wall time of each step${disk:+ (and the disk that the run held during it: peak, growth)}:"
  for line in "${steps_times[@]}"; do
    if [ -n "$disk" ]; then
      span="$(steps_disk_span ${steps_spans[$i]})"
      printf '%s  (%s GB, %s GB)\n' "$line" "${span% *}" "${span#* }"
    else
      echo "$line"
    fi
    i=$((i + 1))
  done
  printf '%6d s  in all\n' $((SECONDS - steps_started))
  if [ -n "$disk" ]; then
    awk '$2 > peak { peak = $2 } END { printf "disk: the run held at most %.1f GB (sampled every 15 s)\n", peak / 1e9 }' \
      "$steps_dir/disk.log"
  fi
  for line in "${steps_failures[@]}"; do echo "FAILED: $line"; done
  for line in "${steps_skips[@]}"; do echo "SKIPPED: $line"; done
  for line in "${steps_untested[@]}"; do echo "$line"; done
  if [ ${#steps_failures[@]} -gt 0 ]; then echo "${#steps_failures[@]} failed"; return 1; fi
  if [ ${#steps_skips[@]} -gt 0 ] || [ ${#steps_untested[@]} -gt 0 ]; then
    echo "passed, but not all was tested (above)"
  else
    echo "all passed"
  fi
}

steps_end() {
  local code=$? job pid name
  trap - EXIT INT TERM HUP
  set +e
  if [ -n "$steps_current" ]; then
    steps_stop "$steps_current"
    step_failed "$steps_current_name: stopped unfinished when the command ended (code $code)"
  elif [ "$code" -ne 0 ]; then
    step_failed "the test command itself ended early with code $code"
  fi
  for job in "${steps_jobs[@]}"; do
    pid="${job%% *}"; name="${job#* }"
    if kill -0 -- "-$pid" 2>/dev/null; then
      echo "== the background job still running is told to end: $name"
      steps_stop "$pid"
      step_failed "the background job: $name (ended unfinished; its log is below)"
      wait "$pid" 2>/dev/null
    else
      wait "$pid" 2>/dev/null || step_failed "the background job: $name (exit code $?; its log is below)"
    fi
    steps_show_job "$name"
  done
  steps_jobs=()
  if [ -n "$steps_watcher" ]; then
    kill -TERM -- "-$steps_watcher" 2>/dev/null; wait "$steps_watcher" 2>/dev/null
  fi
  steps_summary
  exit $?
}
