#!/usr/bin/env bash
# clang-tidy over every C and C++ source in src/ and tests/, with the checks of
# .clang-tidy, each finding an error (the test command runs it).
#   tidy.sh [-j JOBS] [FILE-REGEX]
#
# Each source is read with the compile commands of the builds that compile it:
#   build/host        the portable layer, the window's behaviour and the unit
#                     tests (configured by the test command's host build)
#   build/fuzz        the fuzz targets
#   build/tidy-i686   the Win32 part (as the product and as its test build
#                     compile it), the exe's own files, the end-to-end driver,
#                     its helpers and the release probe, as clang compiles them
#                     for 32-bit Windows; configured here, never built
# and tests/e2e/bell_listener.c as scripts/e2e-run.sh compiles it. A source
# that none of them compiles fails the run rather than going unread.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs=2
if [ "${1:-}" = -j ]; then jobs=$2; shift 2; fi
filter="${1:-.*}"

cd "$root"
[ -f build/host/compile_commands.json ] || cmake --preset host >/dev/null
[ -f build/fuzz/compile_commands.json ] || cmake --preset fuzz >/dev/null
# The clang flavour's settings, with the end-to-end driver, which the
# flavour's own build leaves to the x86_64 build.
cmake --preset clang-i686 -B build/tidy-i686 -DZEMBRIK_E2E=ON >/dev/null
# Headers the sources include that the build generates.
cmake --build build/host --target description >/dev/null

mkdir -p build/tidy
/usr/bin/python3 - "$root" <<'EOF'
import json, os, subprocess, sys
root = sys.argv[1]
def entries(build):
    with open(os.path.join(root, build, "compile_commands.json")) as f:
        return json.load(f)
ours = lambda path: os.path.relpath(path, root).split(os.sep)[0] in ("src", "tests")
merged, seen = [], set()
# The host build reads the portable sources; the Windows build adds what only
# it compiles, and the fuzz build its targets.
# A source that several targets compile alike (the driver's helpers) is read
# once; one compiled with other definitions (the layer in the test build) again.
def defines(e):
    args = e["arguments"] if "arguments" in e else e["command"].split()
    return tuple(a for a in args if a.startswith(("-D", "-I", "-std")))
read = set()
for build, only_new in (("build/host", False), ("build/fuzz", True), ("build/tidy-i686", True)):
    new = set()
    for e in entries(build):
        path = os.path.normpath(os.path.join(e["directory"], e["file"]))
        # C and C++ only: the resource script is in the database too.
        if not path.endswith((".c", ".cpp")) or not ours(path) or (only_new and path in seen) \
                or (path, defines(e)) in read:
            continue
        read.add((path, defines(e)))
        e["file"] = path
        merged.append(e)
        new.add(path)
    seen |= new
listener = os.path.join(root, "tests/e2e/bell_listener.c")
merged.append({"directory": root, "file": listener,
               "arguments": ["cc", "-O2", "-Wall", "-Wextra", "-c", listener, "-o", "/dev/null"]})
seen.add(listener)
sources = subprocess.run(["git", "-C", root, "ls-files", "src", "tests"], capture_output=True, text=True,
                         check=True).stdout.split()
unread = [s for s in sources if s.endswith((".c", ".cpp")) and os.path.join(root, s) not in seen]
if unread:
    sys.exit("no build compiles these, so clang-tidy cannot read them: " + " ".join(unread))
with open(os.path.join(root, "build/tidy/compile_commands.json"), "w") as f:
    json.dump(merged, f, indent=1)
print(f"clang-tidy: {len(merged)} compile commands over {len(seen)} sources")
EOF

# run-clang-tidy fails when any file has a finding (WarningsAsErrors).
run-clang-tidy -p build/tidy -j "$jobs" -quiet -header-filter="^$root/(src|tests)/" "$filter" |
  sed 's/\x1b\[[0-9;]*m//g'
