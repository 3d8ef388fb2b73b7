// The push button on Win32: the system's button class, subclassed. Its
// notifications come back to it from its parent, and the keys pressed on it
// move the focus among the tab stops or press it.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "../Forms.h"
#include "Kinds.h"
#include "Native.h"

namespace vcl::win32 {
namespace {

// The buttons notify their focus (BS_NOTIFY), and such a button takes a
// second click that comes quickly as a double click and does not press. Every
// click of a push button presses it, however quick.
// A reader's press arrives as a request of the layer's own, which the button
// checks before it clicks itself.
// A button answers for itself with its object in the form's accessible tree,
// so that a reader that follows the focus or the mouse to it meets the same
// object as one that walks the tree.
// The subclass is the window's own procedure in place of the class's, not
// one of the common controls' subclass chain: that chain looks up its record
// in a window property, a call into the system, on every message. Each
// button's record keeps the procedure its window had before (the layer's own
// table of its windows finds the record, without asking the system).

LRESULT CALLBACK PushButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    WindowRecord* record = RecordOf(hwnd);
    const WNDPROC classProc = record ? record->classProc : nullptr;
    if (!classProc) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_LBUTTONDBLCLK:
        msg = WM_LBUTTONDOWN;
        break;
    case WM_GETOBJECT:
        if (TWinControl* button = ControlOf(hwnd)) {
            if (const LRESULT reference = AnswerGetObject(*button, wp, lp)) return reference;
        }
        break;
    case kAccessiblePress:
        // A reader's press, checked again now that it arrives.
        if (TWinControl* button = ControlOf(hwnd); button && AccessiblyPressable(*button)) {
            SendMessageW(hwnd, BM_CLICK, 0, 0);
        }
        return 0;
    case WM_NCDESTROY:
        DetachWindow(*record, hwnd);
        break;
    default:
        break;
    }
    return CallWindowProcW(classProc, hwnd, msg, wp, lp);
}

// The focused button is drawn as the default button, the others as ordinary ones.
void ShowDefaultButton(TCustomForm& form, TWinControl* focused) {
    for (TWinControl* stop : form.TabStops()) {
        if (&KindOf(*stop) != &ButtonKind()) continue;
        HWND hwnd = WindowOf(*stop);
        const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
        const bool isDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        if (isDefault != (stop == focused)) {
            SendMessageW(hwnd, BM_SETSTYLE, (stop == focused ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | BS_NOTIFY, TRUE);
        }
    }
}

// The tab stop after (or before) the button among those of its own parent
// (the footer's buttons), for the arrow keys.
TWinControl* SiblingStop(TCustomForm& form, TWinControl& button, bool forward) {
    std::vector<TWinControl*> group;
    for (TWinControl* stop : form.TabStops()) {
        if (stop->Parent() == button.Parent()) group.push_back(stop);
    }
    const auto it = std::find(group.begin(), group.end(), &button);
    const std::size_t i =
        CycleNext(it == group.end() ? npos : static_cast<std::size_t>(it - group.begin()), group.size(), forward);
    return i == npos ? nullptr : group[i];
}

class Button final : public ControlKind {
public:
    WindowKind Window(const TWinControl& button) const override {
        return {L"BUTTON", static_cast<DWORD>(BS_PUSHBUTTON | BS_NOTIFY) | (button.TabStop() ? WS_TABSTOP : 0), 0};
    }

    void WindowCreated(TWinControl&, HWND hwnd) const override {
        WindowRecord* record = RecordOf(hwnd);
        if (!record) return;
        // Replacing the procedure sends no message, so none reaches ours
        // before the record holds the one it replaced.
        record->classProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PushButtonProc)));
    }

    bool Notified(TWinControl& control, TCustomForm& form, WORD code) const override {
        auto& button = static_cast<TButton&>(control);
        switch (code) {
        case BN_CLICKED:
            button.Click();
            return true;
        case BN_SETFOCUS:
            form.ActiveControl = &button;
            ShowDefaultButton(form, &button);
            return true;
        default:
            return false;
        }
    }

    bool DialogKey(TWinControl& control, TCustomForm& form, WPARAM key) const override {
        auto& button = static_cast<TButton&>(control);
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        switch (key) {
        case VK_TAB:
            if (!ctrl) FocusControl(form.FindNextControl(&button, !shift));
            return true;
        case VK_RIGHT:
        case VK_DOWN:
            FocusControl(SiblingStop(form, button, true));
            return true;
        case VK_LEFT:
        case VK_UP:
            FocusControl(SiblingStop(form, button, false));
            return true;
        case VK_RETURN:
            if (!shift && !ctrl) button.Click();
            return true;
        case VK_ESCAPE:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

const ControlKind& ButtonKind() {
    static const Button kind;
    return kind;
}

} // namespace vcl::win32
