/*
 * Implements the window-system functions over one shared record, so code built on them runs
 * without real windows. Calls read their settings (descriptions, pixel density, character width,
 * planned failures) from that record and append what they were asked to do, for a test to compare
 * afterwards. No tick or message is delivered from here: a started timer is merely listed, and the
 * message loop returns at once. Settings must follow Reset(), which discards them along with the
 * records.
 */
#include "FakePlatform.h"

#include <algorithm>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>

#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace fake {

State& Current() {
    static State state;
    return state;
}

void Reset() {
    // Assignment replaces the contents, not the object: a reference from Current() stays valid,
    // but references to elements of its containers do not.
    Current() = State();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    // An empty file inserts no characters and sets the fail bit on text, yet str() still returns
    // an empty string.
    text << in.rdbuf();
    return text.str();
}

std::string ReadSourceFile(const std::string& relativePath) {
    return ReadFile(std::string(ZEMBRIK_SOURCE_DIR) + "/" + relativePath);
}

} // namespace fake

namespace vcl::platform {


bool LoadDescription(const std::wstring& resourceName, std::string& text) {
    const auto& d = fake::Current().descriptions;
    const auto it = d.find(resourceName);
    if (it == d.end()) return false;
    text = it->second;
    return true;
}

std::wstring ModuleFileName() { return fake::Current().modulePath; }

// A to Z only; the system's conversion of other scripts is seen end to end.
std::wstring LowerCase(std::wstring text) {
    for (auto& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

int ScreenPixelsPerInch() { return fake::Current().pixelsPerInch; }

TextSize MeasureText(const TFont& font, const std::wstring& text, bool accelMarks) {
    auto& s = fake::Current();
    s.measures.emplace_back(text, accelMarks);
    // Height's sign is dropped: -11 and 11 both ask for the line height of an 11 em.
    const int em = font.Height < 0 ? -font.Height : font.Height;
    const std::size_t drawn = accelMarks ? vcl::WithoutAcceleratorMarks(text).size() : text.size();
    return {static_cast<int>(drawn) * s.charWidth, s.lineHeight(em)};
}

bool StartTimer(TTimer& timer) {
    auto& s = fake::Current();
    if (s.refuseTimers) return false;
    // Removing the timer first keeps it listed once when it is restarted, while timerStarts still
    // counts the new period.
    StopTimer(timer);
    s.runningTimers.push_back(&timer);
    ++s.timerStarts;
    return true;
}

void StopTimer(TTimer& timer) {
    auto& r = fake::Current().runningTimers;
    r.erase(std::remove(r.begin(), r.end(), &timer), r.end());
}

void InvalidateArea(TControl&, const TRect& rect) {
    ++fake::Current().invalidations;
    fake::Current().invalidated.push_back(rect);
}
void AccessibleNameChanged(TControl& control) {
    fake::Current().nameChanges.emplace_back(&control, vcl::AccessibleName(control));
}
void BoundsChanged(TWinControl&) {}
void StateChanged(TControl& control) { fake::Current().stateChanges.push_back(&control); }
void CreateFormWindow(TCustomForm&, bool) {}
void DestroyWindowOf(TWinControl&) {}
void ControlGoing(TControl& control, TWinControl* window) {
    const auto* form = dynamic_cast<const TCustomForm*>(window);
    // The focused control is read now, as later changes must not alter the record; it is null when
    // window is not a form.
    fake::Current().goings.push_back({&control, window, form ? form->ActiveControl : nullptr});
}
void PrepareProcess() {}
void ShowMainWindow(TCustomForm& form) { fake::Current().shownMainWindows.push_back(&form); }
void RunMessageLoop(const std::function<void(std::exception_ptr)>&) {}
void PostQuit(int exitCode) { fake::Current().quits.push_back(exitCode); }
void EndProcess(int exitCode) { throw fake::ProcessEnded{exitCode}; }
void PlayAlertSound(unsigned type) { fake::Current().beeps.push_back(type); }
void ShowErrorBox(const TCustomForm*, const std::wstring& text, const std::wstring& caption) {
    auto& s = fake::Current();
    // With failingBoxes at 1, the first box throws and leaves no record, and the next is recorded.
    if (s.failingBoxes > 0) {
        --s.failingBoxes;
        throw std::bad_alloc();
    }
    s.errorBoxes.emplace_back(text, caption);
}
void ShowFixedErrorBox(const TCustomForm*, const wchar_t* text, const wchar_t* caption) noexcept {
    // Ignores failingBoxes, so a fallback shown after a failed box is still recorded.
    fake::Current().errorBoxes.emplace_back(text, caption);
}
void ShowStartupErrorBox(const std::wstring& text) {
    fake::Current().errorBoxes.emplace_back(text, L"Application Error");
}
std::wstring ModuleNameAt(const void*) {
    const std::wstring& path = fake::Current().modulePath;
    // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so the whole path is
    // returned.
    return path.substr(path.find_last_of(L"\\/") + 1);
}
void EndMouseCapture() {}

} // namespace vcl::platform
