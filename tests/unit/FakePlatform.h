// A recording stand-in for the window system, for the native unit tests.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "vcl/Platform.h"

namespace fake {

struct State {
    // Window descriptions by resource name (upper case), read by forms.
    std::map<std::wstring, std::string> descriptions;
    std::wstring modulePath = L"C:\\Program Files\\Zembrik\\Zembrik.exe";
    int pixelsPerInch = 96;
    // Full line height of a font by its em height; like Tahoma, 13 at 11.
    std::function<int(int em)> lineHeight = [](int em) { return vcl::ScaleRound(em, 13, 11); };
    // Advance width of one character: the text width is characters drawn x this.
    int charWidth = 10;
    // Each text measured, and whether "&" marked an accelerator in it.
    std::vector<std::pair<std::wstring, bool>> measures;

    bool refuseTimers = false;
    std::vector<const TTimer*> runningTimers; // timers with a period running
    int timerStarts = 0;
    std::vector<unsigned> beeps;
    std::vector<int> quits;
    std::vector<std::pair<std::wstring, std::wstring>> errorBoxes; // text, caption
    // This many of the next error boxes fail as if memory ran out (std::bad_alloc).
    int failingBoxes = 0;
    int invalidations = 0;
    // Each accessible name change announced, with the name it announced.
    std::vector<std::pair<const TControl*, std::wstring>> nameChanges;
    std::vector<vcl::TRect> invalidated; // each area marked for painting, in its parent's coordinates
    std::vector<const TControl*> stateChanges; // controls whose visibility, enabled state or tab stop changed
    std::vector<const TCustomForm*> shownMainWindows;
    // Each notice that a control goes: the control, the outermost parent it
    // was in, and that window's focused control as the notice arrived.
    struct Going {
        const TControl* control;
        const TWinControl* window;
        const TWinControl* focused;
        bool operator==(const Going&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Going& g) {
            return out << "{" << g.control << ", " << g.window << ", " << g.focused << "}";
        }
    };
    std::vector<Going> goings;
};

// What the stand-in's EndProcess throws instead of ending the tests.
struct ProcessEnded {
    int exitCode;
};

// The state the platform functions read and record; reset by Reset().
State& Current();
void Reset();
// Reads a whole file.
std::string ReadFile(const std::string& path);
// Reads a file of the source tree.
std::string ReadSourceFile(const std::string& relativePath);

} // namespace fake
