#!/usr/bin/env bash
# Builds in release mode and measures the program against a bare window under
# Wine on a virtual display; writes benchmarks/RESULTS.md.
#   bench.sh [runs]      (launch runs per program, default 20)
#   bench.sh --check     checks that the floors paint what the program paints
#                        and that a tick reaches the screen at once (below)
#   bench.sh --build-only   builds the benchmarks' own programs for both
#                        architectures, as a measuring run configures them,
#                        and measures nothing (the test command runs it, so
#                        that neither build breaks unseen)
#   bench.sh --prefix-only  makes the Wine prefix a measuring run uses, and
#                        measures nothing
#   bench.sh --budget    counts the Wine server requests of start-up, a tick
#                        and exit and fails when the program's exceed
#                        benchmarks/request-budget.txt (below)
# ZEMBRIK_WINE=10 measures under Debian 13's Wine 10, in the root that
# scripts/setup-root.sh makes. RESULTS.md keeps one table per generation: read
# the ratios within each, since both sides of a ratio ran under the same Wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The measurement itself, under this system's Wine: writes $table and, beside
# it, the version of Wine that measured.
bench_prefix() {
  export WINEPREFIX="${ZEMBRIK_BENCH_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zembrik/wine-bench-x86_64}"
  mkdir -p "$(dirname "$WINEPREFIX")"
  bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX" design --undecorated
}
measure() {
  bench_prefix
  # The screen's change events, logged by a small native X client.
  listener="$out/damage_listener-$(. /etc/os-release && echo "$VERSION_CODENAME")"
  cc -O2 -Wall -Wextra -o "$listener" "$root/benchmarks/damage_listener.c" -lX11 -lXdamage
  damage="$out/damage.log"
  export out runs table listener damage
  # Ends non-zero, with no table, when a pass fails or gives a partial one.
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$root/scripts/bench-passes.sh"
  "$WINE" --version >"$table.wine" 2>/dev/null || echo '?' >"$table.wine"
}
# bench.sh --measure OUT RUNS TABLE: the measurement alone, as it runs in the
# root of another generation.
if [ "${1:-}" = --prefix-only ]; then
  source "$root/scripts/wine-env.sh"
  zembrik_generation "$0" "$@"
  bench_prefix
  exit 0
fi
if [ "${1:-}" = --measure ]; then
  source "$root/scripts/wine-env.sh"
  out="$2" runs="$3" table="$4"
  measure
  exit 0
fi

# bench.sh --check: the checks that the test command runs on the 32-bit
# product under this system's Wine: each floor's first paint matches the
# program's pixel for pixel (but the picture), and each tick of a count
# reaches the screen as one update holding all of its change.
check() {
  # The measuring run's prefix (one prefix less to make): never while a
  # measuring run uses it.
  export WINEPREFIX="${ZEMBRIK_BENCH_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zembrik/wine-bench-x86_64}"
  mkdir -p "$(dirname "$WINEPREFIX")"
  bash "$root/scripts/wine-prefix.sh" "$WINEPREFIX" design --undecorated
  listener="$out/damage_listener-$(. /etc/os-release && echo "$VERSION_CODENAME")"
  cc -O2 -Wall -Wextra -o "$listener" "$root/benchmarks/damage_listener.c" -lX11 -lXdamage
  damage="$out/check-damage.log"
  export out listener damage
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -o pipefail
    rm -f "$damage"
    "$listener" "$damage" >/dev/null &
    listening=$!
    "$WINESERVER" -p 30
    "$WINE" cmd /c exit >/dev/null 2>&1 || true
    code=0
    "$WINE" "$out/bench.exe" --check "$out/Zembrik.exe" "$out/BareWindowChildren.exe" "$out/BareWindowFirstPaint.exe" "$out/BareWindowText.exe" "Z:$damage" "$out/BareWindowCells.exe" | tr -d "\r" || code=$?
    "$WINESERVER" -k || true
    kill "$listening" 2>/dev/null || true
    exit "$code"
  '
}

# The build of the measuring run for ARCH into build/bench-ARCH; with
# targets, those alone.
bench_build() {
  local arch="$1" out="$root/build/bench-$1"; shift
  cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch-mingw.cmake" -DZEMBRIK_BENCH=ON -DZEMBRIK_E2E=OFF >/dev/null
  if [ $# -gt 0 ]; then cmake --build "$out" --target "$@" >/dev/null; else cmake --build "$out" >/dev/null; fi
}
if [ "${1:-}" = --check ]; then
  source "$root/scripts/wine-env.sh"
  out="$root/build/bench-i686"
  bench_build i686 bench Zembrik BareWindowChildren BareWindowFirstPaint BareWindowText BareWindowCells
  check
  exit 0
fi
# bench.sh --budget: the Wine server requests of the program's start-up, one
# tick and exit, counted under this generation of Wine (ZEMBRIK_WINE) beside
# the floor made of the same windows, and held to benchmarks/request-budget.txt
# (docs/benchmarks.md). Counts, not times: the machine's load cannot move them.
budget_measure() {
  bench_prefix
  export out table passes=requests runs=1 listener=true damage="$out/budget-damage.log"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$root/scripts/bench-passes.sh"
}
if [ "${1:-}" = --budget-measure ]; then
  source "$root/scripts/wine-env.sh"
  out="$2" table="$3"
  budget_measure
  exit 0
fi
if [ "${1:-}" = --budget ]; then
  source "$root/scripts/wine-env.sh"
  out="$root/build/bench-i686"
  bench_build i686 bench Zembrik BareWindowChildren BareWindowText BareWindowCells
  table="$out/budget-wine$ZEMBRIK_WINE.md"
  rm -f "$table"
  if [ "$(zembrik_wine_major)" = "$ZEMBRIK_WINE" ]; then
    budget_measure
  else
    zembrik_make_root
    bash "$root/scripts/in-root.sh" "$(zembrik_root_dir)" bash "$root/scripts/bench.sh" --budget-measure "$out" "$table"
  fi
  exec /usr/bin/python3 "$root/benchmarks/check_budget.py" "$root/benchmarks/request-budget.txt" "$ZEMBRIK_WINE" "$table"
fi
if [ "${1:-}" = --build-only ]; then
  # Zembrik.exe in these directories is the product's own build (the i686
  # and x86_64 presets build it from the same sources, in release mode too):
  # the benchmarks' programs are what only this build makes.
  for arch in i686 x86_64; do
    bench_build "$arch" bench BareWindow BareWindowControls BareWindowText BareWindowFirstPaint BareWindowChildren BareWindowCells
    echo "the benchmarks' programs build for $arch (build/bench-$arch)"
  done
  exit 0
fi

bash "$root/scripts/setup-deps.sh"
source "$root/scripts/wine-env.sh"
runs="${1:-20}"
# Speed is measured only where the program runs at full speed: the 32-bit
# product where the kernel runs 32-bit programs, otherwise the x86_64 build of
# the same sources. An emulated 32-bit run gives no speed figures.
if [ "$ZEMBRIK_I386_ROUTE" = native ]; then arch=i686; else arch=x86_64; fi
echo "measuring the $arch build ($(zembrik_route_note | grep '^32-bit'))"
out="$root/build/bench-$arch"
bench_build "$arch"
bash "$root/scripts/build.sh" i686 -DZEMBRIK_E2E=OFF >/dev/null

table="$root/build/bench-table.md"
# The machine's load while measuring: the ratios hold only if it stayed alike
# for both sides, which alternating the runs makes likely.
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
# A failing measurement ends this script here (set -e): RESULTS.md is only
# ever written from a table that this run's passes completed.
rm -f "$table"
if [ "$(zembrik_wine_major)" = "$ZEMBRIK_WINE" ]; then
  measure
else
  zembrik_make_root
  bash "$root/scripts/in-root.sh" "$(zembrik_root_dir)" bash "$root/scripts/bench.sh" --measure "$out" "$runs" "$table"
fi

load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
[ -s "$table" ] || { echo "bench.sh: the measurement left no table; RESULTS.md is unchanged" >&2; exit 1; }

sizes="$(/usr/bin/python3 - "$root/build/i686/Zembrik.exe" <<'PY'
import os, sys, pefile
path = sys.argv[1]
pe = pefile.PE(path)
print(f"| file | {os.path.getsize(path)} bytes |")
for s in pe.sections:
    name = s.Name.rstrip(bytes(1)).decode()
    print(f"| section {name} | {s.SizeOfRawData} bytes |")
names = {3: "icon image", 10: "RCDATA (window description)", 14: "icon group", 16: "version", 24: "manifest"}
if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        total = sum(lang.data.struct.Size for e in t.directory.entries for lang in e.directory.entries)
        print(f"| resource {names.get(t.id, t.name or t.id)} | {total} bytes |")
PY
)"

# This generation's section takes the place of its own in RESULTS.md; the
# other generation's stays as it was measured.
section="$root/build/bench-section.md"
{
  echo "## Wine $ZEMBRIK_WINE"
  echo
  echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo); Wine $(cat "$table.wine"), $arch build, Xvfb. Produced by \`ZEMBRIK_WINE=$ZEMBRIK_WINE bash scripts/bench.sh $runs\`."
  echo "Load average (1, 5, 15 min) at the start: $load_before; at the end: $load_after. The programs ran on cores $(taskset -pc $$ | sed 's/.*: //')."
  if [ "$arch" != i686 ]; then
    echo "$(zembrik_route_note | grep '^32-bit'): an emulated run gives no speed figures, so the x86_64 build of the same sources is measured."
  fi
  echo
  sed 's/^## /### /' "$table"
} >"$section"
/usr/bin/python3 - "$root/benchmarks/RESULTS.md" "$section" "$ZEMBRIK_WINE" "$sizes" <<'PY'
import os, re, sys
path, section, generation, sizes = sys.argv[1:5]
sections = {}
if os.path.exists(path):
    text = open(path, encoding="utf-8").read()
    for m in re.finditer(r"^## Wine (\d+)\n.*?(?=^## |\Z)", text, re.S | re.M):
        sections[m.group(1)] = m.group(0).rstrip() + "\n"
sections[generation] = open(section, encoding="utf-8").read().rstrip() + "\n"
out = ["# Benchmark results", "",
       "Ratios are program / bare window, measured alternately in the same run under the same Wine:",
       "read them within each generation's table.", ""]
out += [sections[g] for g in sorted(sections, key=int)]
out += ["## The 32-bit exe (build/i686/Zembrik.exe)", "", "| part | size |", "|---|---|", sizes, ""]
open(path, "w", encoding="utf-8").write("\n".join(out))
PY
cat "$root/benchmarks/RESULTS.md"
