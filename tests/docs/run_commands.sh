#!/usr/bin/env bash
# The test command's step for the documentation: runs, as they are written,
# the commands that the README and docs/ give and that no other step runs,
# then has check_commands.py compare every documented command with the log of
# what ran (these and, through log_invocation.sh, every script the test
# command started). A command that cannot run here is marked in the
# documentation itself with "# not run by the test command: REASON".
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
log="${ZEMBRIK_COMMAND_LOG:?the test command sets ZEMBRIK_COMMAND_LOG}"
work="$root/build/docs"
mkdir -p "$work"
if [ "$(id -u)" -eq 0 ]; then as_root=yes; else as_root=""; fi
# With no display the run command runs on a virtual one and ends by itself.
unset DISPLAY
failed=0

# The commands write nothing outside the build folder and the cache: the
# release goes into a folder of this step's own (the documented commands are
# run with it in place of dist/, which may hold a release the developer made,
# a signed one say), and the run command runs in a data home of its own. What
# they must leave as they were: the checkout's dist/, the user's data home,
# and the desktop menus, which Wine's menu builder would write to.
dist="$work/dist"
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
kept=("$root/dist" "$data_home/zembrik" "${XDG_CONFIG_HOME:-$HOME/.config}/menus")
fingerprint() {
  local d
  for d in "${kept[@]}"; do
    if [ -e "$d" ]; then printf '%s: %s\n' "$d" "$(cd "$d" && find . -printf '%p %y %s %T@\n' | sort | sha256sum)"
    else echo "$d: none"; fi
  done
}
before_all="$(fingerprint)"
export XDG_DATA_HOME="$work/data"
rm -rf --one-file-system "$dist" "$XDG_DATA_HOME"

# doc_run TEXT [WORD=VALUE...]: runs TEXT from the top of the tree, each
# placeholder WORD replaced by VALUE, and logs TEXT with the outcome.
doc_run() {
  local text="$1" command="$1" pair
  shift
  for pair in "$@"; do command="${command//${pair%%=*}/${pair#*=}}"; done
  echo "== \$ $text"
  if (cd "$root" && bash -c "$command"); then
    printf 'ran\t%s\n' "$text" >>"$log"
  else
    printf 'failed\t%s\n' "$text" >>"$log"
    echo "FAILED: $text"
    failed=1
  fi
}
# doc_run_as_root TEXT: the same where it needs root, else logged as not tested.
doc_run_as_root() {
  if [ -n "$as_root" ]; then doc_run "$@"; else
    printf 'skipped\t%s\t%s\n' "$1" "needs root (the Debian 13 root of Wine 10)" >>"$log"
    echo "== not run, needs root: $1"
  fi
}

# One test in one prefix, and the accessible tree, against the programs that
# the end-to-end step built (the run command below builds them without the
# driver's test build).
bash "$root/scripts/build.sh" i686 -DZEMBRIK_E2E=ON >/dev/null
doc_run "bash scripts/e2e-run.sh build/x86_64/e2e_tests.exe --gtest_filter='Keys.EscAndEnterWithShiftOrCtrlDoNothing'"
doc_run "ZEMBRIK_E2E_PREFIXES=\"design plain\" bash scripts/e2e-run.sh build/x86_64/e2e_tests.exe --gtest_filter='Layout.ColoursTextsAndTheOneMinuteDisplay'"
doc_run "bash scripts/e2e-run.sh build/x86_64/e2e_tests.exe --gtest_filter='Accessib*'"
doc_run "bash scripts/build.sh i686 -DZEMBRIK_E2E=ON && bash scripts/build.sh x86_64 -DZEMBRIK_E2E=ON && ZEMBRIK_WINE=8 ZEMBRIK_E2E_PREFIXES=zhtw bash scripts/e2e-run.sh build/x86_64/e2e_tests.exe --gtest_filter='Locale.*'"

# A prefix of the test's own beside the end-to-end ones, so that it is a copy
# of their Chinese bare prefix (made by then); removed again, it is large.
prefix="${XDG_CACHE_HOME:-$HOME/.cache}/zembrik/wine-docs-zh-TW-x86_64"
rm -rf "$prefix"
doc_run 'bash scripts/wine-prefix.sh PREFIX design --locale zh-TW --user 教師一' PREFIX="'$prefix'"
doc_run 'source scripts/wine-env.sh; zembrik_use_prefix PREFIX' PREFIX="'$prefix'"
rm -rf "$prefix"

# The flavours as the documentation builds them (the test command's own steps
# add settings); nothing is left to build by now.
doc_run 'bash scripts/build.sh i686'
doc_run 'bash scripts/build.sh x86_64'
doc_run '(cd build/host && ctest)'   # the test command's host build, made by then
doc_run 'cmake --preset i686'
doc_run 'cmake --build --preset i686'

# The pictures' tool rewrites the committed files; they must stay as they are.
pictures=(src/res/Header.png src/res/Zembrik.ico packaging/WizardSide.bmp packaging/WizardHeader.bmp)
before="$(cd "$root" && sha256sum "${pictures[@]}")"
doc_run '/usr/bin/python3 tools/make_pictures.py'
if [ "$(cd "$root" && sha256sum "${pictures[@]}")" != "$before" ]; then
  echo "FAILED: tools/make_pictures.py changed the committed pictures"
  failed=1
fi

doc_run 'bash scripts/run.sh'
# (in the root of Wine 10 the data home is the root's own, in the cache)
doc_run_as_root 'ZEMBRIK_WINE=10 bash scripts/run.sh'
rm -rf --one-file-system "$XDG_DATA_HOME"

doc_run 'bash scripts/release.sh' "scripts/release.sh=scripts/release.sh --out '$dist'"
doc_run 'cd dist && sha256sum -c SHA256SUMS' dist="'$dist'"
doc_run '/usr/bin/python3 packaging/site.py build dist dist/site' dist="'$dist'"
doc_run '/usr/bin/python3 packaging/site.py check dist dist/site' dist="'$dist'"
doc_run '/usr/bin/python3 tests/release/check_release.py dist --epoch "$(git log -1 --format=%ct)"' dist="'$dist'"
rm -rf "$dist"

doc_run 'python3 tests/docs/check_commands.py --list' >/dev/null
doc_run 'python3 tests/docs/check_commands.py --static' >/dev/null
doc_run 'python3 tests/e2e/check_prefixes.py --markdown' >/dev/null

after_all="$(fingerprint)"
if [ "$after_all" != "$before_all" ]; then
  echo "FAILED: the documented commands changed what they must leave alone:"
  diff <(echo "$before_all") <(echo "$after_all") | sed -n 's/^> /  /p'
  failed=1
fi

echo "== every documented command ran or says why not"
python3 "$root/tests/docs/check_commands.py" --root "$root" --log "$log" || failed=1
exit "$failed"
