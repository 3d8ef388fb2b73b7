# Sourced by every bash that the test command starts (it exports BASH_ENV):
# appends to $ZEMBRIK_COMMAND_LOG which script ran, from where, with which
# arguments and with which of the project's ZEMBRIK_* settings, and how it
# ended, so that tests/docs/check_commands.py can tell which documented
# commands ran, and ran well.
# Two records, their fields separated by the unit separator (0x1f):
#   "invoked", an id, the directory, the script, then "--", its arguments,
#   "--" and NAME=VALUE settings, when the script starts;
#   "ended", the same id and the exit code, when it exits.
# The end is noted first thing in the script's exit trap. A script that sets
# its own exit trap keeps it: `trap` is wrapped so that the note runs first,
# and then the script's own handler, which finds the exit code in $? as before. A script that
# replaces itself (exec) or is killed outright leaves no "ended" record.
# It prints nothing and changes no option; it adds the function `trap` and
# names that begin with __zembrik_log. Only scripts (*.sh) are noted, not the
# shells of other tools.
if [ -n "${ZEMBRIK_COMMAND_LOG:-}" ] && [ "${0%.sh}" != "$0" ]; then
  {
    __zembrik_log_pid=$$
    __zembrik_log_id="$$.${EPOCHREALTIME:-$SECONDS}"
    __zembrik_log_line="invoked"$'\x1f'"$__zembrik_log_id"$'\x1f'"$PWD"$'\x1f'"$0"$'\x1f'"--"
    for __zembrik_log_arg in "$@"; do
      __zembrik_log_line+=$'\x1f'"${__zembrik_log_arg//$'\n'/ }"
    done
    __zembrik_log_line+=$'\x1f'"--"
    for __zembrik_log_arg in ${!ZEMBRIK_@}; do
      [ "$__zembrik_log_arg" = ZEMBRIK_COMMAND_LOG ] && continue
      __zembrik_log_line+=$'\x1f'"$__zembrik_log_arg=${!__zembrik_log_arg//$'\n'/ }"
    done
    printf '%s\n' "$__zembrik_log_line" >>"$ZEMBRIK_COMMAND_LOG"
  } 2>/dev/null || true
  unset __zembrik_log_line __zembrik_log_arg

  # Notes the exit code it is called with ($? on entry), in the script's own
  # process only (a subshell's exit is not the script's), and hands it on.
  __zembrik_log_exit() {
    local __zembrik_log_code=$?
    if [ "${BASHPID:-}" = "$__zembrik_log_pid" ]; then
      printf 'ended\x1f%s\x1f%s\n' "$__zembrik_log_id" "$__zembrik_log_code" >>"$ZEMBRIK_COMMAND_LOG" 2>/dev/null || true
    fi
    return "$__zembrik_log_code"
  }
  trap() {
    local __zembrik_log_handler __zembrik_log_signal __zembrik_log_others=()
    [ "${1:-}" = "--" ] && shift
    if [ "$#" -lt 2 ] || { [ "${1:0:1}" = "-" ] && [ "$1" != "-" ]; }; then
      builtin trap "$@"
      return
    fi
    __zembrik_log_handler="$1"
    shift
    for __zembrik_log_signal in "$@"; do
      case "${__zembrik_log_signal^^}" in
        EXIT|SIGEXIT|0)
          if [ "$__zembrik_log_handler" = "-" ] || [ -z "$__zembrik_log_handler" ]; then
            builtin trap '__zembrik_log_exit || :' EXIT
          else
            # Both branches begin with the exit code as $?, and a failing
            # note cannot end a script under set -e before its handler.
            builtin trap "if __zembrik_log_exit; then $__zembrik_log_handler
else $__zembrik_log_handler
fi" EXIT
          fi ;;
        *) __zembrik_log_others+=("$__zembrik_log_signal") ;;
      esac
    done
    if [ "${#__zembrik_log_others[@]}" -gt 0 ]; then
      builtin trap -- "$__zembrik_log_handler" "${__zembrik_log_others[@]}"
    fi
  }
  builtin trap '__zembrik_log_exit || :' EXIT
fi
