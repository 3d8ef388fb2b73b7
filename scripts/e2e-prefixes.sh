# Sourced by scripts/e2e-run.sh: the rows of tests/e2e/prefixes.txt, the
# end-to-end tests' prefixes, one row each (its head says what each field is).
zembrik_prefix_table="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/e2e/prefixes.txt"

# zembrik_prefix_dir NAME: where NAME's prefix is kept (the design prefix's
# name comes first, from before there were others; ZEMBRIK_E2E_PREFIX moves it).
zembrik_prefix_dir() {
  local cache="${XDG_CACHE_HOME:-$HOME/.cache}/zembrik"
  case "$1" in
    design) echo "${ZEMBRIK_E2E_PREFIX:-$cache/wine-e2e-x86_64}" ;;
    *) echo "$cache/wine-e2e-$1-x86_64" ;;
  esac
}

# The rows' names, in the table's order.
zembrik_prefix_names() { awk -F ' [|] ' '!/^#/ && NF { print $1 }' "$zembrik_prefix_table"; }

# zembrik_prefix_field NAME N: field N (1 = name … 7 = different) of NAME's row.
zembrik_prefix_field() {
  awk -F ' [|] ' -v name="$1" -v n="$2" '!/^#/ && NF && $1 == name { print $n; found = 1 } END { exit !found }' \
    "$zembrik_prefix_table"
}

# The prefixes that run under GENERATION when a run names none.
zembrik_prefixes_of() {
  local name
  for name in $(zembrik_prefix_names); do
    case " $(zembrik_prefix_field "$name" 2) " in *" $1 "*) echo "$name" ;; esac
  done
}

# zembrik_prefix_settings NAME DRIVER: wine-prefix.sh's arguments for NAME,
# one a line (a list joined by commas becomes one argument of words).
zembrik_prefix_settings() {
  local word
  for word in $(zembrik_prefix_field "$1" 3); do
    word="${word//@DRIVER@/$2}"
    word="${word//@ZH_USER@/$zembrik_zh_user}"
    echo "${word//,/ }"
  done
}

# zembrik_prefix_driver_env NAME: the driver's settings for NAME, as
# ZEMBRIK_E2E_KEY=VALUE, one a line.
zembrik_prefix_driver_env() {
  local word
  for word in $(zembrik_prefix_field "$1" 4); do
    word="${word//@ZH_USER@/$zembrik_zh_user}"
    echo "ZEMBRIK_E2E_$word"
  done
}

# Every driver setting that some row gives (to be unset between prefixes).
zembrik_prefix_driver_keys() {
  awk -F ' [|] ' '!/^#/ && NF { n = split($4, w, " "); for (i = 1; i <= n; i++) { sub(/=.*/, "", w[i]); print "ZEMBRIK_E2E_" w[i] } }' \
    "$zembrik_prefix_table" | sort -u
}

# zembrik_prefix_filter NAME GENERATION: the gtest filter of NAME under GENERATION.
zembrik_prefix_filter() {
  local tests part
  tests="$(zembrik_prefix_field "$1" 5)"
  case "$tests" in
    *:\ *)
      IFS=';' read -r -a parts <<<"$tests"
      for part in "${parts[@]}"; do
        part="${part# }"
        if [ "${part%%: *}" = "$2" ]; then echo "${part#*: }"; return 0; fi
      done
      return 1 ;;
    *) echo "$tests" ;;
  esac
}
