// What each kind of control is to the window system: its system window, how
// it paints, what its window's notifications and keys do. One object per
// class of control, found by the control's class (Kinds_win.cpp); each class
// in ../ControlClasses.h brings its own object.
#pragma once

#include <windows.h>

class TComponent;
class TControl;
class TCustomForm;
class TWinControl;

namespace vcl::win32 {

// The system window of a windowed control: its class and the styles beyond
// those every child window has (WS_CHILD, visibility, enabled state).
struct WindowKind {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

class ControlKind {
public:
    virtual ~ControlKind() = default;
    // A windowed control's system window; the layer's own container class by
    // default.
    virtual WindowKind Window(const TWinControl& control) const;
    // The control's window was just made.
    virtual void WindowCreated(TWinControl&, HWND) const {}
    // The form's windows were made: whatever the component keeps ready.
    virtual void Prepare(TComponent&, bool /*visualStyles*/) const {}
    // Visual styles came into use.
    virtual void StylesChanged(TComponent&, bool /*visualStyles*/) const {}
    // Draws the control's own content: a windowless control on its parent's
    // DC, a windowed one over its ground on its own.
    virtual void Paint(HDC, TControl&) const {}
    // Whether Paint draws anything of a windowed control's own (a panel's
    // caption); a form draws only its ground and the controls on it.
    virtual bool HasOwnContent() const { return false; }
    // Paints all of area, which lies within the windowless control, over a
    // ground of the given colour, in one drawing call that sets every pixel
    // of it (the ground and the content in one pass); false when the control
    // cannot, and nothing is drawn.
    virtual bool PaintWhole(HDC, TControl&, const RECT& /*area*/, COLORREF /*ground*/) const { return false; }
    // A notification of the control's window (WM_COMMAND's code); true when
    // it was handled.
    virtual bool Notified(TWinControl&, TCustomForm&, WORD /*code*/) const { return false; }
    // A key pressed in the control's window; true when it was used.
    virtual bool DialogKey(TWinControl&, TCustomForm&, WPARAM /*key*/) const { return false; }
};

// The kind of the component's class; a kind that does nothing for classes
// without one of their own (forms).
const ControlKind& KindOf(const TComponent& component);

// The kind of each class in ../ControlClasses.h: LabelKind() for TLabel, in
// its file Label_win.cpp.
#define ZEMBRIK_CONTROL(Class, File) const ControlKind& File##Kind();
#include "../ControlClasses.h"
#undef ZEMBRIK_CONTROL

} // namespace vcl::win32
