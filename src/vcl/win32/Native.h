// What the Win32 part keeps for the layer's components.
#pragma once

#include <windows.h>

#include <string>

#include "../Classes.h"
#include "../Graphics.h"
#include "Handles.h"

class TControl;
class TCustomForm;
class TWinControl;
class TTimer;

namespace vcl::win32 {

class AccessibleTree;

// The accessible objects a form has handed out to assistive technology
// (Accessible_win.cpp): made at the first WM_GETOBJECT, disconnected from
// their clients when the form's window is destroyed, and at the latest when
// this goes, before the window does.
class AccessibleServer {
public:
    AccessibleServer() = default;
    ~AccessibleServer() { Disconnect(); }
    AccessibleServer(const AccessibleServer&) = delete;
    AccessibleServer& operator=(const AccessibleServer&) = delete;
    // Answers WM_GETOBJECT for the form or one of its windowed controls:
    // the object's reference, or 0 when the system's default answer applies.
    LRESULT Answer(TCustomForm& form, TWinControl& control, WPARAM wp, LPARAM lp) noexcept;
    // Objects held by clients answer an error from now on.
    void Disconnect() noexcept;

private:
    AccessibleTree* tree_ = nullptr; // one reference of the tree's count
};

// A control's system window and the GDI objects it paints with.
struct WindowNative : NativeHandle {
    UniqueWindow window;
    UniqueFont font;        // the control's font, for captions and WM_SETFONT
    UniqueBrush background; // the control's colour
    AccessibleServer accessible; // a form's only; goes before its window
    ~WindowNative() override {
        if (window) SetWindowLongPtrW(window.get(), GWLP_USERDATA, 0);
    }
};

// A windowless control's font and, for a label, whether it paints its background.
struct LabelNative : NativeHandle {
    UniqueFont font;
    TFont fontKey;
    bool opaque = true;
};

// A picture made ready for blending once, when first drawn.
struct ImageNative : NativeHandle {
    UniqueBitmap bitmap; // 32-bit top-down premultiplied copy of the picture
    const TGraphic* source = nullptr;
};

// The hidden window that receives a timer's ticks.
struct TimerNative : NativeHandle {
    UniqueWindow window;
    UINT_PTR id = 0;         // identifier of the running period's timer, 0 when off
    UINT_PTR generation = 0; // increases with every start
    ~TimerNative() override {
        if (window) {
            if (id && KillTimer(window.get(), id)) CountHandle(HandleKind::Timer, -1);
            SetWindowLongPtrW(window.get(), GWLP_USERDATA, 0);
        }
    }
};

// The full path of a module (null: the program's), at most maxChars characters of it.
std::wstring ModulePath(HMODULE module, DWORD maxChars);
HWND WindowOf(const TControl& control);
COLORREF ToColorRef(TColor color);
UniqueFont CreateFontFor(const TFont& font);
// The timer's hidden window, made when first asked for; null if the system
// refuses one.
TimerNative* TimerWindow(TTimer& timer);
// Answers WM_GETOBJECT for a windowed control of one of the application's
// forms; 0 when the system's default answer applies.
LRESULT AnswerGetObject(TWinControl& control, WPARAM wp, LPARAM lp) noexcept;
// Runs the keyboard handling of the window's controls; true when the key was used.
bool IsDialogKey(const MSG& msg);

} // namespace vcl::win32
