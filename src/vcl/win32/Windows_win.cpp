// The life of the layer's system windows: made for a form and its windowed
// controls, attached to their records, following the controls' state, and
// let go when the system destroys them.
#include <windows.h>

#include <memory>

#include "../Forms.h"
#include "../Platform.h"
#include "Kinds.h"
#include "Native.h"

namespace vcl::win32 {
namespace {

constexpr UINT kFirstControlId = 100;

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

// The system window of a windowed child control, with its font and colour.
void CreateChildWindow(TWinControl& child, HWND parentWindow, UINT id) {
    const ControlKind& kind = KindOf(child);
    const WindowKind window = kind.Window(child);
    auto native = std::make_unique<WindowNative>(child);
    native->font = CreateFontFor(child.Font());
    native->background.reset(CreateSolidBrush(ToColorRef(child.Color())));
    const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | window.style | (child.Visible() ? WS_VISIBLE : 0) |
                        (child.Enabled() ? 0 : WS_DISABLED);
    const TRect b = child.BoundsRect();
    // The layer's own classes attach the window to its record as it is
    // created; the system's get it attached here.
    HWND hwnd = CreateWindowExW(window.exStyle, window.className, child.Caption().c_str(), style, b.Left, b.Top,
                                b.Width(), b.Height(), parentWindow, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                Instance(), native.get());
    if (!hwnd) throw EOutOfResources(L"Error creating window for " + child.Name);
    if (!native->window) AttachWindow(*native, hwnd);
    kind.WindowCreated(child, hwnd);
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(native->font.get()), FALSE);
    child.Native = std::move(native);
}

void CreateChildWindows(TWinControl& parent, HWND parentWindow, UINT& nextId) {
    for (TControl* c : parent.Controls()) {
        auto* child = dynamic_cast<TWinControl*>(c);
        if (!child) continue;
        CreateChildWindow(*child, parentWindow, nextId++);
        CreateChildWindows(*child, WindowOf(*child), nextId);
    }
}

DWORD FormStyle(const TCustomForm& form) {
    DWORD style = WS_CLIPCHILDREN;
    switch (form.BorderStyle) {
    case TFormBorderStyle::bsNone: return style | WS_POPUP;
    case TFormBorderStyle::bsSingle:
    case TFormBorderStyle::bsToolWindow: style |= WS_CAPTION | WS_BORDER; break;
    case TFormBorderStyle::bsDialog: style |= WS_CAPTION | DS_MODALFRAME; break;
    default: style |= WS_CAPTION | WS_THICKFRAME; break;
    }
    const bool dialog = form.BorderStyle == TFormBorderStyle::bsDialog;
    if (form.BorderIconSystemMenu) style |= WS_SYSMENU;
    if (form.BorderIconMinimize && !dialog) style |= WS_MINIMIZEBOX;
    if (form.BorderIconMaximize && !dialog) style |= WS_MAXIMIZEBOX;
    return style;
}

// Where a form's window of this outer size is made: centred on the screen
// when its Position asks for that, else at its own place.
POINT WindowPlace(const TCustomForm& form, int width, int height) {
    if (form.Position != TPosition::poMainFormCenter && form.Position != TPosition::poScreenCenter) {
        return {form.Left(), form.Top()};
    }
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The virtual screen holds the primary one, whose corner is the origin:
    // its left and top, never above 0, matter only for a window larger than
    // the screen (each question is a trip to the window system under Wine).
    const int left = width > screenWidth ? GetSystemMetrics(SM_XVIRTUALSCREEN) : 0;
    const int top = height > screenHeight ? GetSystemMetrics(SM_YVIRTUALSCREEN) : 0;
    const vcl::Point p = vcl::CenteredPosition(width, height, screenWidth, screenHeight, left, top);
    return {p.x, p.y};
}

HICON ProgramIcon() {
    HICON icon = LoadIconW(Instance(), L"MAINICON");
    return icon ? icon : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

// The layer's table of its windows: the records attached to one, in the
// order their windows were made, so that a form's window, made before the
// windows on it and the one that takes most messages (its ticks and the
// paints of what lies on it), is found first. A window procedure gets a handle and nothing else it can trust, and
// finds the window's record here. Like the system's own table of the window
// classes a program registers, it belongs to the process; the program makes,
// uses and destroys its windows on its one thread. A handful of windows: a
// list is the whole table.
WindowRecord* listed = nullptr;

void Unlist(WindowRecord& record) {
    for (WindowRecord** r = &listed; *r; r = &(*r)->nextListed) {
        if (*r == &record) {
            *r = record.nextListed;
            break;
        }
    }
    record.listedAs = nullptr;
    record.nextListed = nullptr;
}

} // namespace

WindowRecord::~WindowRecord() {
    window.reset();
    // Its window is gone; should the system have kept it, the record goes
    // from the table all the same.
    if (listedAs) Unlist(*this);
}

void AttachWindow(WindowRecord& record, HWND hwnd) {
    record.window.reset(hwnd);
    record.listedAs = hwnd;
    record.nextListed = nullptr;
    WindowRecord** last = &listed;
    while (*last) last = &(*last)->nextListed;
    *last = &record;
}

void DetachWindow(WindowRecord& record, HWND) {
    Unlist(record);
    record.window.Forget();
}

WindowRecord* RecordOf(HWND hwnd) {
    WindowRecord* r = listed;
    while (r && r->listedAs != hwnd) r = r->nextListed;
    return r;
}

TWinControl* ControlOf(HWND hwnd) {
    auto* native = RecordAs<WindowNative>(RecordOf(hwnd));
    return native ? native->control : nullptr;
}

TCustomForm* FormOfWindow(HWND hwnd) {
    return dynamic_cast<TCustomForm*>(ControlOf(hwnd));
}

WindowNative* NativeWindow(const TComponent& component) {
    return RecordAs<WindowNative>(component.Native.get());
}

HWND WindowOf(const TControl& control) {
    auto* native = NativeWindow(control);
    return native ? native->window.get() : nullptr;
}

TCustomForm* FormOf(TControl& control) {
    return dynamic_cast<TCustomForm*>(Outermost(&control));
}

TWinControl* OwnControl(const TCustomForm& form, HWND hwnd) {
    TWinControl* control = hwnd ? ControlOf(hwnd) : nullptr;
    return Outermost(control) == &form && control != &form ? control : nullptr;
}

namespace {

// Every component the form owns, and those they own, made ready for the
// form's window.
void PrepareOwned(const TComponent& owner, bool visualStyles) {
    for (TComponent* c : owner.Components()) {
        KindOf(*c).Prepare(*c, visualStyles);
        PrepareOwned(*c, visualStyles);
    }
}

} // namespace

} // namespace vcl::win32

void vcl::platform::CreateFormWindow(TCustomForm& form, bool onTaskBar) {
    using namespace vcl::win32;
    const std::wstring className = form.FormClassName.empty() ? L"TForm" : form.FormClassName;
    RegisterWindowClass(className.c_str(), true);
    RegisterWindowClass(L"TPanel", false);
    const DWORD style = FormStyle(form);
    const DWORD exStyle = WS_EX_CONTROLPARENT | (onTaskBar ? WS_EX_APPWINDOW : 0);
    RECT outer{0, 0, form.ClientWidth(), form.ClientHeight()};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);

    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    const POINT place = WindowPlace(form, width, height);

    auto native = std::make_unique<WindowNative>(form);
    native->background.reset(CreateSolidBrush(ToColorRef(form.Color())));
    HWND hwnd = CreateWindowExW(exStyle, className.c_str(), form.Caption().c_str(), style, place.x, place.y, width,
                                height, nullptr, nullptr, Instance(), native.get());
    if (!hwnd) throw EOutOfResources(L"Error creating window");
    form.Native = std::move(native);
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon()));
    UINT nextId = kFirstControlId;
    CreateChildWindows(form, hwnd, nextId);
    const bool visualStyles = VisualStylesInUse();
    PrepareOwned(form, visualStyles);
    // The system may have granted another client size than asked for.
    RECT client{};
    GetClientRect(hwnd, &client);
    form.SetClientSize(client.right, client.bottom);
}

void vcl::platform::DestroyWindowOf(TWinControl& control) {
    if (auto* native = win32::NativeWindow(control)) native->Destroy();
}

void vcl::platform::ControlGoing(TControl& control, TWinControl* window) {
    using namespace vcl::win32;
    WindowNative* native = NativeWindow(control);
    HWND hwnd = native ? native->window.get() : nullptr;
    // Its windows' messages, the focus's among them, reach it no more.
    if (native) native->control = nullptr;
    // The focus leaves before the window goes, for the form's window, which
    // gives it to the first tab stop that stays: a window destroyed with the
    // focus would leave it nowhere, and the keys would reach no control.
    HWND focus = hwnd ? GetFocus() : nullptr;
    HWND formWindow = window ? WindowOf(*window) : nullptr;
    if (focus && formWindow && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(formWindow);
    ForgetAccessibleObject(control);
    if (native) native->Destroy();
}

void vcl::platform::BoundsChanged(TWinControl& control) {
    HWND hwnd = win32::WindowOf(control);
    if (!hwnd || !control.Parent()) return;
    const TRect b = control.BoundsRect();
    SetWindowPos(hwnd, nullptr, b.Left, b.Top, b.Width(), b.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void vcl::platform::StateChanged(TControl& control) {
    HWND hwnd = win32::WindowOf(control);
    if (!hwnd) return;
    EnableWindow(hwnd, control.Enabled());
    if (!control.Parent()) {
        // A form is shown by the application (ShowMainWindow); closing one hides it.
        if (!control.Visible()) ShowWindow(hwnd, SW_HIDE);
        return;
    }
    if (!IsWindowVisible(hwnd) != !control.Visible()) ShowWindow(hwnd, control.Visible() ? SW_SHOWNA : SW_HIDE);
    // (For a top-level window the same bit would be the maximise box.)
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    const LONG_PTR tabStop = static_cast<const TWinControl&>(control).TabStop() ? WS_TABSTOP : 0;
    if ((style & WS_TABSTOP) != tabStop) SetWindowLongPtrW(hwnd, GWL_STYLE, (style & ~WS_TABSTOP) | tabStop);
}

void vcl::platform::InvalidateArea(TControl& control, const TRect& rect) {
    TWinControl* parent = control.Parent();
    HWND hwnd = parent ? win32::WindowOf(*parent) : nullptr;
    if (!hwnd) return;
    const RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    InvalidateRect(hwnd, &r, FALSE);
}
