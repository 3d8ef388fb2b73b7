# Sourced by every bash that the test command starts (it exports BASH_ENV):
# appends to $ZEMBRIK_COMMAND_LOG which script ran, from where, with which
# arguments and with which of the project's ZEMBRIK_* settings, so that
# tests/docs/check_commands.py can tell which documented commands ran.
# One record per line: "invoked", the directory, the script, then
# "--", its arguments, "--" and NAME=VALUE settings, separated by the unit
# separator (0x1f). It prints nothing and changes no option or variable.
# Only scripts (*.sh) are noted, not the shells of other tools.
if [ -n "${ZEMBRIK_COMMAND_LOG:-}" ] && [ "${0%.sh}" != "$0" ]; then
  {
    __zembrik_log_line="invoked"$'\x1f'"$PWD"$'\x1f'"$0"$'\x1f'"--"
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
fi
