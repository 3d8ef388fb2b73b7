// The program's alert sound, counted as X bells on the test display.
#pragma once

namespace e2e {

// Bells rung on the display since the listener started, or -1 when no
// listener's log can be read (when the driver is started by hand, outside
// scripts/e2e-run.sh).
int BellCount();

} // namespace e2e
