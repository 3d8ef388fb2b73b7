// The window as assistive technology (screen readers, magnifiers, test
// tools) sees it: a tree of the visible controls, each with a role, a name, a
// rectangle and a few states. Windowless controls (labels, pictures) have no
// system window for the system to describe, so the layer describes every
// control itself; the Win32 part hands this tree out (win32/Accessible_win.cpp).
// No Windows headers.
#pragma once

#include <string>
#include <vector>

#include "Layout.h"

class TControl;

namespace vcl {

enum class AccessibleRole {
    Client,     // a form's client area, the root of the tree
    Grouping,   // a panel that holds other controls
    StaticText, // a label
    Graphic,    // a picture
    PushButton, // a button
};

// What a reader is told about one control.
struct AccessibleState {
    bool focusable = false;   // can take the keyboard focus
    bool readOnly = false;    // shows something that cannot be edited
    bool unavailable = false; // disabled, or in a disabled parent
    bool invisible = false;   // hidden, or in a hidden parent
};

// The controls that assistive technology sees inside a control: its visible
// children in creation order (the order in which they are painted).
std::vector<TControl*> AccessibleChildren(const TControl& control);
// The control's 1-based place among its parent's accessible children, as
// events about it name it; 0 when it has no parent or is not visible.
int AccessibleChildId(const TControl& control);
// The accessible child with that 1-based id, or null.
TControl* AccessibleChild(const TControl& control, long childId);

AccessibleRole RoleOf(const TControl& control);
// The text a reader announces: the caption as it is shown, its accelerator
// marks taken out; empty for a picture.
std::wstring AccessibleName(const TControl& control);
AccessibleState StateOf(const TControl& control);
// The verb of the control's default action ("Press" for a button), or empty.
std::wstring DefaultActionOf(const TControl& control);

// The control's rectangle in the client coordinates of its form (the
// outermost parent).
TRect RectInForm(const TControl& control);
// The accessible child of the control that lies at the point (in the form's
// client coordinates), the topmost where they overlap, or null. The
// windowed children lie above the windowless ones, and of those the later
// created are painted over the earlier.
TControl* AccessibleChildAt(const TControl& control, int x, int y);

// A caption as the system draws it: "&&" shows one ampersand, a single "&"
// marks the next character as the accelerator and is not shown.
std::wstring WithoutAcceleratorMarks(const std::wstring& caption);

} // namespace vcl
