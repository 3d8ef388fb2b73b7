// The few services the layer needs from the window system. The Windows build
// implements them over Win32 (the win32/*_win.cpp files); the unit tests supply
// their own recording implementation.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "Graphics.h"
#include "Layout.h"

class TControl;
class TCustomForm;
class TTimer;
class TWinControl;

namespace vcl::platform {

struct TextSize {
    int cx = 0; // advance width of the text in pixels
    int cy = 0; // full line height of the font in pixels
};

// The window description stored under this resource name; false when missing.
bool LoadDescription(const std::wstring& resourceName, std::string& text);
// Full path of the running executable.
std::wstring ModuleFileName();
// The text in lower case as the system converts it, in every script.
std::wstring LowerCase(std::wstring text);
// The display's logical resolution as the system reports it to the program.
int ScreenPixelsPerInch();
// Size of a single line of text drawn in the font. accelMarks: the text is
// drawn as captions are, "&" marking the next character as the accelerator
// and not drawn itself ("&&" draws one ampersand); otherwise every character
// is drawn.
TextSize MeasureText(const TFont& font, const std::wstring& text, bool accelMarks);

// Starts a full period of the timer's interval; false when the system refuses.
// Raises EInvalidOperation for a timer that belongs to no form, whose window
// it would tick on.
bool StartTimer(TTimer& timer);
// Stops the timer; no tick of the stopped period is delivered afterwards.
void StopTimer(TTimer& timer);

// Marks a rectangle of a control (in its parent's client coordinates) for painting.
void InvalidateArea(TControl& control, const TRect& rect);
// A windowed control's rectangle changed: moves its system window.
void BoundsChanged(TWinControl& control);
// A control was shown or hidden, enabled or disabled, or made a tab stop or
// not: its system window follows; a windowless control needs nothing.
void StateChanged(TControl& control);
// Creates the system windows of a form just built (hidden); onTaskBar: the
// window has its own button on the taskbar.
void CreateFormWindow(TCustomForm& form, bool onTaskBar);
// Destroys the system window of a form that is going, with its children's,
// delivering none of their messages to the form any more; its readers are
// cut off first.
void DestroyWindowOf(TWinControl& control);
// A control is going: its destructor tells, once, after it has left its
// parent; window: the outermost parent it was in, null when none. The
// platform lets go of all it keeps for it: the keyboard focus leaves its
// system window for the window's, readers that hold its accessible object
// are cut off from it, and its system window is destroyed with its
// children's.
void ControlGoing(TControl& control, TWinControl* window);

// A windowless control's accessible name changed (a label's text): tells
// assistive technology that listens.
void AccessibleNameChanged(TControl& control);

// Settings of the whole process, made before anything else runs: heap
// checking, where system libraries are loaded from, the common controls.
void PrepareProcess();
// Shows the form as the program's main window: centred on the screen when its
// Position asks for that, in the state the program's launcher asked for.
void ShowMainWindow(TCustomForm& form);
// Runs the message loop until the quit message. An error raised outside the
// window procedures (by the keyboard handling) goes to onError.
void RunMessageLoop(const std::function<void(std::exception_ptr)>& onError);
// Asks the message loop to end with the given exit code.
void PostQuit(int exitCode);
// Ends the process at once, without going back to the message loop.
[[noreturn]] void EndProcess(int exitCode);
// Plays the system's alert sound of the given type without waiting.
void PlayAlertSound(unsigned type);
// Shows a modal error box with the error icon and an OK button, owned by the
// form's window while that is shown.
void ShowErrorBox(const TCustomForm* owner, const std::wstring& text, const std::wstring& caption);
// The same box for texts that need no allocation: it cannot fail by throwing,
// so an error report that itself fails still shows something.
void ShowFixedErrorBox(const TCustomForm* owner, const wchar_t* text, const wchar_t* caption) noexcept;
// The box that reports an error escaping the program's start-up: no owner,
// titled "Application Error".
void ShowStartupErrorBox(const std::wstring& text);
// The file name (without directory) of the module whose code holds the
// address; the program's own when the address is null or unknown.
std::wstring ModuleNameAt(const void* address);
// Ends any mouse capture.
void EndMouseCapture();

} // namespace vcl::platform
