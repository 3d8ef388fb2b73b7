# Sourced by the scripts' tests that hand a command a go-ahead through a FIFO.
#
# fifo_send FIFO TEXT [SECONDS]: writes TEXT into FIFO for the command that
# reads it. Opening a FIFO for writing waits until someone opens it for
# reading, so where that command failed before it opened the FIFO, an open
# would wait for ever: this one fails after SECONDS (30) instead.
fifo_send() { timeout "${3:-30}" bash -c 'echo "$2" >"$1"' _ "$1" "$2"; }
