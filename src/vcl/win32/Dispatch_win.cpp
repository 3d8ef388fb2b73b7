// The window procedures of the layer's own window classes: what a message to
// a form or a container does. A control's notifications go back to the
// control's kind (Kinds.h).
#include <windows.h>

#include <exception>

#include "../Forms.h"
#include "Kinds.h"
#include "Native.h"

namespace vcl::win32 {
namespace {

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

// WM_COMMAND from a child window: the notification goes back to the control
// whose window sent it, if that is one of this form's.
bool ReflectNotification(TWinControl& control, WPARAM wp, LPARAM lp) {
    TCustomForm* form = lp ? FormOf(control) : nullptr;
    TWinControl* sender = form ? OwnControl(*form, reinterpret_cast<HWND>(lp)) : nullptr;
    return sender && KindOf(*sender).Notified(*sender, *form, HIWORD(wp));
}

// What every window of the layer's classes does; 0 and DefWindowProc for the rest.
LRESULT HandleControlMessage(TWinControl& control, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintBuffered(hwnd, control);
        return 0;
    case WM_PRINTCLIENT:
        PaintContent(reinterpret_cast<HDC>(wp), control);
        return 0;
    case WM_GETOBJECT:
        if (const LRESULT reference = AnswerGetObject(control, wp, lp)) return reference;
        break;
    case WM_CTLCOLORBTN:
        if (auto* native = NativeWindow(control)) return reinterpret_cast<LRESULT>(native->background.get());
        break;
    case WM_COMMAND:
        if (ReflectNotification(control, wp, lp)) return 0;
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The control that has, or last had, the focus, else the first tab stop.
TWinControl* FocusTarget(TCustomForm& form) {
    return form.ActiveControl ? form.ActiveControl : form.FindNextControl(nullptr, true);
}

void StylesChanged(TCustomForm& form, HWND hwnd) {
    if (!VisualStylesInUse()) return;
    for (TComponent* c : form.Components()) KindOf(*c).StylesChanged(*c, true);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// What a form's window does beyond what every window of the layer does.
LRESULT HandleFormMessage(TCustomForm& form, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
#ifdef ZEMBRIK_TEST_HOOKS
    if (LRESULT answer = 0; AnswerTestQuery(form, msg, wp, answer)) return answer;
#endif
    switch (msg) {
    case WM_SIZE:
        if (wp != SIZE_MINIMIZED) {
            form.SetClientSize(LOWORD(lp), HIWORD(lp));
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_CLOSE:
        form.Close();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE || HIWORD(wp)) break;
        FocusControl(FocusTarget(form));
        return 0;
    case WM_SETFOCUS:
        FocusControl(FocusTarget(form));
        return 0;
    case WM_THEMECHANGED:
        StylesChanged(form, hwnd);
        break;
    case WM_TIMER:
        if (DeliverTick(form, hwnd, wp)) return 0;
        break;
    case WM_DESTROY:
        // Readers that still hold the window's objects get errors, not a
        // window that is gone.
        if (auto* native = NativeWindow(form)) native->accessible.Disconnect();
        break;
    case WM_QUERYENDSESSION:
        return form.CloseQuery() ? TRUE : FALSE;
    case WM_ENDSESSION:
        if (wp) form.SessionEnded();
        return 0;
    default:
        break;
    }
    return HandleControlMessage(form, hwnd, msg, wp, lp);
}

// The window's record: attached at WM_NCCREATE (the creator passes it), let go
// at WM_NCDESTROY. Null while the window delivers nothing to a control.
WindowNative* Deliverable(HWND hwnd, UINT msg, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        AttachWindow(*static_cast<WindowNative*>(reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams), hwnd);
    }
    auto* native = static_cast<WindowNative*>(RecordOf(hwnd));
    if (native && msg == WM_NCDESTROY) {
        // The periods that ran on it ended with it.
        native->periods.clear();
        DetachWindow(*native, hwnd);
        return nullptr;
    }
    return native && native->control ? native : nullptr;
}

// No exception leaves a window procedure: one that reached the system's
// frames would end the 32-bit process. An error goes up the control's owners
// to the application, which reports it, and the message counts as handled.
template <class Control, LRESULT (*Handle)(Control&, HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    WindowNative* native = Deliverable(hwnd, msg, lp);
    if (!native) return DefWindowProcW(hwnd, msg, wp, lp);
    auto& control = static_cast<Control&>(*native->control);
    try {
        return Handle(control, hwnd, msg, wp, lp);
    } catch (...) {
        control.HandleEventError(std::current_exception());
        return 0;
    }
}

constexpr WNDPROC kFormWindowProc = WindowProc<TCustomForm, HandleFormMessage>;
constexpr WNDPROC kControlWindowProc = WindowProc<TWinControl, HandleControlMessage>;

} // namespace

void RegisterWindowClass(const wchar_t* name, bool form) {
    WNDCLASSEXW wc{};
    if (GetClassInfoExW(Instance(), name, &wc)) return;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = form ? kFormWindowProc : kControlWindowProc;
    wc.hInstance = Instance();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

} // namespace vcl::win32
