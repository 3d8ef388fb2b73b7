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
doc_run_as_root 'ZEMBRIK_WINE=10 bash scripts/run.sh'


doc_run 'bash scripts/release.sh'
doc_run 'cd dist && sha256sum -c SHA256SUMS'
doc_run '/usr/bin/python3 packaging/site.py build dist dist/site'
doc_run '/usr/bin/python3 packaging/site.py check dist dist/site'
doc_run '/usr/bin/python3 tests/release/check_release.py dist --epoch "$(git log -1 --format=%ct)"'

doc_run 'python3 tests/docs/check_commands.py --list' >/dev/null
doc_run 'python3 tests/docs/check_commands.py --static' >/dev/null
doc_run 'python3 tests/e2e/check_prefixes.py --markdown' >/dev/null

echo "== every documented command ran or says why not"
python3 "$root/tests/docs/check_commands.py" --root "$root" --log "$log" || failed=1
exit "$failed"
