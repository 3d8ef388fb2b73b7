#!/usr/bin/env bash
# The two passes of a measuring run, on the virtual display that
# scripts/bench.sh starts: the timed runs, then the step-by-step requests
# under a wineserver that traces them all. Writes $table only when both
# passes ended 0 and gave their whole tables; otherwise it ends non-zero and
# leaves no table (nor a stale one of an earlier run), so that a failing pass
# can never become a result. From the environment: WINE, WINESERVER, out (the
# directory of bench.exe and the programs), runs, listener (the damage
# listener), damage (its log), table; passes=requests runs the second pass
# alone (the request budget's check, scripts/bench.sh --budget).
set -euo pipefail
passes="${passes:-all}"
partial="$table.partial"
rm -f "$table" "$partial" "$damage"
listening=""
cleanup() {
  if [ -n "$listening" ]; then kill "$listening" 2>/dev/null || true; fi
  "$WINESERVER" -k 2>/dev/null || true
  rm -f "$out/trace.log" "$partial"
}
trap cleanup EXIT

rows=("| one tick of a count " "### Exit: the requests by type")
: >"$partial"
if [ "$passes" = all ]; then
  "$listener" "$damage" >/dev/null &
  listening=$!
  "$WINESERVER" -p 60
  "$WINE" cmd /c exit >/dev/null 2>&1 || true
  "$WINE" "$out/bench.exe" "$out/Zembrik.exe" "$out/BareWindow.exe" "$out/BareWindowControls.exe" "$runs" "Z:$damage" \
    "$out/BareWindowText.exe" "$out/BareWindowFirstPaint.exe" "$out/BareWindowChildren.exe" "$out/BareWindowCells.exe" \
    | tr -d "\r" >"$partial"
  "$WINESERVER" -k || true
  kill "$listening" 2>/dev/null || true
  listening=""
  rows+=("| bare window's bare count, drawing no text (one count): tick lateness |" "| all mappings |")
fi

# The step-by-step requests, under a wineserver that traces them all.
"$WINESERVER" -w || true
"$WINESERVER" -f -d1 -p 30 2>"$out/trace.log" &
server=$!
"$WINE" "$out/bench.exe" --requests "Z:$out/trace.log" "$out/Zembrik.exe" "$out/BareWindowChildren.exe" \
  "$out/BareWindowText.exe" "$out/BareWindowCells.exe" | tr -d "\r" >>"$partial"
"$WINESERVER" -k || true
wait "$server" || true

# Whole tables: the last row of each of the timed pass's tables and the last
# table of the requests' pass.
for row in "${rows[@]}"; do
  if ! grep -qF -- "$row" "$partial"; then
    echo "bench-passes.sh: a pass gave a partial table (no \"$row\"); no results written" >&2
    exit 1
  fi
done
mv "$partial" "$table"
