// The few services the layer needs from the window system. The Windows build
// implements them over Win32 (win32/Platform_win.cpp); the unit tests supply
// their own recording implementation.
#pragma once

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

// Code address of the caller's caller, for error reports; null when unknown.
const void* CallerAddress();
// The window description stored under this resource name; false when missing.
bool LoadDescription(const std::wstring& resourceName, std::string& text);
// Full path of the running executable.
std::wstring ModuleFileName();
// The text in lower case as the system converts it, in every script.
std::wstring LowerCase(std::wstring text);
// The display's logical resolution as the system reports it to the program.
int ScreenPixelsPerInch();
// Size of a single line of text drawn in the font.
TextSize MeasureText(const TFont& font, const std::wstring& text);

// Starts a full period of the timer's interval; false when the system refuses.
bool StartTimer(TTimer& timer);
// Stops the timer; no tick of the stopped period is delivered afterwards.
void StopTimer(TTimer& timer);

// Marks a rectangle of a control (in its parent's client coordinates) for painting.
void InvalidateArea(TControl& control, const TRect& rect);
// A windowed control's rectangle changed: moves its system window.
void BoundsChanged(TWinControl& control);
// Creates the system windows of a form just built (hidden).
void CreateFormWindow(TCustomForm& form, bool isMainForm);
// Stops delivering messages of a windowed control that is being destroyed.
void DetachWindow(TWinControl& control);

// A windowless control's accessible name changed (a label's text): tells
// assistive technology that listens.
void AccessibleNameChanged(TControl& control);

// Asks the message loop to end with the given exit code.
void PostQuit(int exitCode);
// Plays the system's alert sound of the given type without waiting.
void PlayAlertSound(unsigned type);
// Shows a modal error box with the error icon and an OK button.
void ShowErrorBox(const std::wstring& text, const std::wstring& caption);
// The same box for texts that need no allocation: it cannot fail by throwing,
// so an error report that itself fails still shows something.
void ShowFixedErrorBox(const wchar_t* text, const wchar_t* caption) noexcept;
// Ends any mouse capture.
void EndMouseCapture();

} // namespace vcl::platform
