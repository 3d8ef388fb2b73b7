// System windows of the form and its controls: creation, messages, painting
// and the keyboard.
#include <windows.h>

#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <exception>

#include "../Forms.h"
#include "../Platform.h"
#include "Native.h"

namespace vcl::win32 {
namespace {

constexpr wchar_t kPanelClass[] = L"TPanel";
constexpr UINT kFirstControlId = 100;

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

WindowNative* NativeWindow(const TComponent& c) {
    return dynamic_cast<WindowNative*>(c.Native.get());
}

// The control a window of the layer's own classes was made for (set when the
// window is created), for the window procedure of that window.
TWinControl* ControlFromWindow(HWND hwnd) {
    return reinterpret_cast<TWinControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

TCustomForm* FormOf(TControl& control) {
    TControl* c = &control;
    while (c->Parent()) c = c->Parent();
    return dynamic_cast<TCustomForm*>(c);
}

// The form's control whose system window this is, or null. A window that a
// message names (a command's sender, a key's target) may be any process's:
// only the form's own records say which windows are its controls, so
// nothing stored with the window is read.
TWinControl* OwnControl(const TCustomForm& form, HWND hwnd) {
    if (!hwnd) return nullptr;
    for (TComponent* c : form.Components()) {
        auto* control = dynamic_cast<TWinControl*>(c);
        if (control && WindowOf(*control) == hwnd) return control;
    }
    return nullptr;
}

// The same over every form of the application.
TWinControl* OwnControl(HWND hwnd) {
    if (!hwnd || !Application) return nullptr;
    for (TComponent* c : Application->Components()) {
        const auto* form = dynamic_cast<TCustomForm*>(c);
        if (TWinControl* control = form ? OwnControl(*form, hwnd) : nullptr) return control;
    }
    return nullptr;
}

// Version 6 of the common controls is in use: the manifest's dependency on it
// took effect, so the activation context sends comctl32.dll to that assembly.
// The DLL's own version number is not enough: Wine's version 6 calls itself 5.81.
bool CommonControls6InUse() {
    ACTCTX_SECTION_KEYED_DATA redirection{};
    redirection.cbSize = sizeof redirection;
    if (FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll",
                                 &redirection)) {
        return true;
    }
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl) return false;
    using GetVersionFn = HRESULT(WINAPI*)(DLLVERSIONINFO*);
    const auto getVersion = reinterpret_cast<GetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(comctl, "DllGetVersion")));
    DLLVERSIONINFO info{};
    info.cbSize = sizeof info;
    return getVersion && SUCCEEDED(getVersion(&info)) && info.dwMajorVersion >= 6;
}

// Asks the theme library whether a theme is active and applies to this
// program. The library is loaded from the system directory only, when first
// needed, rather than imported: an imported one would be looked for beside the
// exe before any of the program's code could restrict the search.
bool ThemeApplies() {
    using QueryFn = BOOL(WINAPI*)();
    static const HMODULE uxtheme = LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!uxtheme) return false;
    const auto query = [](const char* name) {
        const auto fn = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(uxtheme, name)));
        return fn && fn();
    };
    return query("IsThemeActive") && query("IsAppThemed");
}

// Visual styles are in use: a theme is active and this program uses version 6
// of the common controls.
bool VisualStylesInUse() {
    return ThemeApplies() && CommonControls6InUse();
}

HFONT LabelFont(TControl& control) {
    auto* native = dynamic_cast<LabelNative*>(control.Native.get());
    if (!native) {
        control.Native = std::make_unique<LabelNative>();
        native = static_cast<LabelNative*>(control.Native.get());
        native->opaque = !VisualStylesInUse();
    }
    if (!native->font || !(native->fontKey == control.Font())) {
        native->font = CreateFontFor(control.Font());
        native->fontKey = control.Font();
    }
    return native->font.get();
}

// ---- painting ----

// DrawText's flag for a text's horizontal alignment.
UINT HorizontalFormat(TAlignment alignment) {
    switch (alignment) {
    case TAlignment::taCenter: return DT_CENTER;
    case TAlignment::taRightJustify: return DT_RIGHT;
    default: return DT_LEFT;
    }
}

void FillSolid(HDC dc, const RECT& r, COLORREF color) {
    const COLORREF old = SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

void PaintLabel(HDC dc, TLabel& label) {
    const TRect b = label.BoundsRect();
    const RECT r{b.Left, b.Top, b.Right, b.Bottom};
    SavedDC saved(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    HFONT font = LabelFont(label);
    if (!label.Transparent && static_cast<LabelNative*>(label.Native.get())->opaque) {
        FillSolid(dc, r, ToColorRef(label.Color()));
    }
    SelectGuard select(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    RECT text = r;
    switch (label.Layout) {
    case TTextLayout::tlTop: break;
    case TTextLayout::tlCenter: text.top = r.top + CenteredTextTop(b.Height(), tm.tmHeight); break;
    case TTextLayout::tlBottom: text.top = r.bottom - tm.tmHeight; break;
    }
    text.bottom = text.top + tm.tmHeight;
    const UINT format = DT_SINGLELINE | DT_NOCLIP | DT_TOP | HorizontalFormat(label.Alignment);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ToColorRef(label.Font().Color));
    DrawTextW(dc, label.Caption().c_str(), static_cast<int>(label.Caption().size()), &text, format);
}

void PaintImage(HDC dc, TImage& image) {
    const TGraphic* graphic = image.Picture.Graphic();
    if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0) return;
    auto* native = dynamic_cast<ImageNative*>(image.Native.get());
    if (!native) {
        image.Native = std::make_unique<ImageNative>();
        native = static_cast<ImageNative*>(image.Native.get());
    }
    const int w = graphic->Width();
    const int h = graphic->Height();
    if (native->source != graphic || !native->bitmap) {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
        bmi.bmiHeader.biWidth = w;
        bmi.bmiHeader.biHeight = -h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        UniqueBitmap bitmap(CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!bitmap || !bits) return;
        const auto& src = graphic->Pixels();
        auto* dst = static_cast<std::uint8_t*>(bits);
        for (std::size_t i = 0; i + 3 < src.size() && i < static_cast<std::size_t>(w) * h * 4; i += 4) {
            const unsigned a = src[i + 3];
            dst[i + 0] = static_cast<std::uint8_t>((src[i + 0] * a + 127) / 255);
            dst[i + 1] = static_cast<std::uint8_t>((src[i + 1] * a + 127) / 255);
            dst[i + 2] = static_cast<std::uint8_t>((src[i + 2] * a + 127) / 255);
            dst[i + 3] = static_cast<std::uint8_t>(a);
        }
        native->bitmap = std::move(bitmap);
        native->source = graphic;
    }
    UniqueDC mem(CreateCompatibleDC(dc));
    SelectGuard select(mem.get(), native->bitmap.get());
    const TRect b = image.BoundsRect();
    SavedDC saved(dc);
    IntersectClipRect(dc, b.Left, b.Top, b.Right, b.Bottom);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    GdiAlphaBlend(dc, b.Left, b.Top, w, h, mem.get(), 0, 0, w, h, blend);
}

void PaintWindowlessChildren(HDC dc, TWinControl& parent) {
    for (TControl* c : parent.Controls()) {
        if (!c->Visible || c->IsWindowed()) continue;
        if (auto* label = dynamic_cast<TLabel*>(c)) PaintLabel(dc, *label);
        else if (auto* image = dynamic_cast<TImage*>(c)) PaintImage(dc, *image);
    }
}

void PaintContent(HDC dc, TWinControl& control) {
#ifdef ZEMBRIK_TEST_HOOKS
    if (FileBesideProgram(L"refuse-paint")) throw Exception(L"Painting failed");
#endif
    const TRect client = control.ClientRect();
    const RECT r{client.Left, client.Top, client.Right, client.Bottom};
    FillSolid(dc, r, ToColorRef(control.Color()));
    if (auto* panel = dynamic_cast<TPanel*>(&control); panel && !panel->Caption().empty()) {
        SelectGuard select(dc, NativeWindow(*panel)->font.get());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ToColorRef(panel->Font().Color));
        RECT text = r;
        const UINT format = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | HorizontalFormat(panel->Alignment);
        DrawTextW(dc, panel->Caption().c_str(), static_cast<int>(panel->Caption().size()), &text, format);
    }
    PaintWindowlessChildren(dc, control);
}

// Paints the invalid part of the window band by band through a small back
// buffer. Each band is composed off screen and copied at once, so a changing
// display never shows a half-drawn state, and the buffer stays small however
// large the window grows.
constexpr int kBandHeight = 64;

void PaintBuffered(HWND hwnd, TWinControl& control) {
    const PaintScope paint(hwnd);
    HDC dc = paint.Dc();
    const RECT& p = paint.Area();
    const int w = p.right - p.left;
    const int h = p.bottom - p.top;
    if (!dc || w <= 0 || h <= 0) return;
    const int band = std::min(h, kBandHeight);
    UniqueDC mem(CreateCompatibleDC(dc));
    UniqueBitmap bitmap(CreateCompatibleBitmap(dc, w, band));
    if (!mem || !bitmap) {
        PaintContent(dc, control);
        return;
    }
    SelectGuard select(mem.get(), bitmap.get());
    for (int top = p.top; top < p.bottom; top += band) {
        SetViewportOrgEx(mem.get(), -p.left, -top, nullptr);
        PaintContent(mem.get(), control);
        BitBlt(dc, p.left, top, w, std::min<int>(band, p.bottom - top), mem.get(), p.left, top, SRCCOPY);
    }
}

// ---- focus and the default button ----

void FocusControl(TWinControl* control) {
    if (!control) return;
    if (HWND hwnd = WindowOf(*control)) SetFocus(hwnd);
}

// The focused button is drawn as the default button, the others as ordinary ones.
void ShowDefaultButton(TCustomForm& form, TWinControl* focused) {
    for (TWinControl* stop : form.TabStops()) {
        if (!dynamic_cast<TButton*>(stop)) continue;
        HWND hwnd = WindowOf(*stop);
        const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
        const bool isDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        if (isDefault != (stop == focused)) {
            SendMessageW(hwnd, BM_SETSTYLE, (stop == focused ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | BS_NOTIFY, TRUE);
        }
    }
}

// ---- messages ----

#ifdef ZEMBRIK_TEST_HOOKS
// Posts ticks of the period before the running one to each running timer of
// the form, as ticks that were already queued when their period was abandoned
// would arrive. Returns how many it posted.
LRESULT PostStaleTicks(TCustomForm& form, WPARAM count) {
    LRESULT posted = 0;
    for (TComponent* c : form.Components()) {
        auto* native = dynamic_cast<TimerNative*>(c->Native.get());
        if (!native || native->id < 2) continue;
        for (WPARAM i = 0; i < count && i < 10; ++i) {
            if (PostMessageW(native->window.get(), WM_TIMER, native->id - 1, 0)) ++posted;
        }
    }
    return posted;
}
#endif

LRESULT HandleMessage(TWinControl& control, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* form = dynamic_cast<TCustomForm*>(&control);
#ifdef ZEMBRIK_TEST_HOOKS
    // Test builds tell a form's caller how many handles of a kind the layer
    // holds: wParam 0 GDI objects, 1 windows, 2 running timers; 3 how many
    // access violations the process has met; 4 whether the accessibility
    // library is loaded.
    static const UINT liveHandlesQuery = RegisterWindowMessageW(L"Zembrik.LiveHandles");
    if (form && msg == liveHandlesQuery && wp <= 2) return LiveHandles(static_cast<HandleKind>(wp));
    if (form && msg == liveHandlesQuery && wp == 3) return Faults();
    if (form && msg == liveHandlesQuery && wp == 4) return GetModuleHandleW(L"oleacc.dll") != nullptr;
    // And they post wParam ticks of an abandoned period on request.
    static const UINT staleTicksRequest = RegisterWindowMessageW(L"Zembrik.StaleTicks");
    if (form && msg == staleTicksRequest) return PostStaleTicks(*form, wp);
#endif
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
        if (TCustomForm* owner = lp ? FormOf(control) : nullptr) {
            auto* button = dynamic_cast<TButton*>(OwnControl(*owner, reinterpret_cast<HWND>(lp)));
            if (button && HIWORD(wp) == BN_CLICKED) {
                button->Click();
                return 0;
            }
            if (button && HIWORD(wp) == BN_SETFOCUS) {
                owner->ActiveControl = button;
                ShowDefaultButton(*owner, button);
                return 0;
            }
        }
        break;
    case WM_THEMECHANGED:
        if (form && VisualStylesInUse()) {
            // A label that painted its background loses it once styles are in use.
            for (TComponent* c : form->Components()) {
                if (auto* native = dynamic_cast<LabelNative*>(c->Native.get())) native->opaque = false;
            }
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        break;
    default:
        break;
    }
    if (!form) return DefWindowProcW(hwnd, msg, wp, lp);

    switch (msg) {
    case WM_SIZE:
        if (wp != SIZE_MINIMIZED) {
            form->SetClientSize(LOWORD(lp), HIWORD(lp));
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_CLOSE:
        form->Close();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) {
            TWinControl* target = form->ActiveControl ? form->ActiveControl : form->FindNextControl(nullptr, true);
            FocusControl(target);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        FocusControl(form->ActiveControl ? form->ActiveControl : form->FindNextControl(nullptr, true));
        return 0;
    case WM_DESTROY:
        // Readers that still hold the window's objects get errors, not a
        // window that is gone.
        if (auto* native = NativeWindow(*form)) native->accessible.Disconnect();
        break;
    case WM_QUERYENDSESSION:
        return form->CloseQuery() ? TRUE : FALSE;
    case WM_ENDSESSION:
        if (wp && Application && Application->MainForm() == form) {
            // Windows is ending the session: end the program now, without
            // going back to the message loop.
            Application->Terminate();
            delete Application;
            ExitProcess(0);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// No exception leaves a window procedure: one that reached the system's
// frames would end the 32-bit process. An error is reported and the message
// counts as handled.
LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    TWinControl* control = ControlFromWindow(hwnd);
    if (!control) return DefWindowProcW(hwnd, msg, wp, lp);
    try {
        return HandleMessage(*control, hwnd, msg, wp, lp);
    } catch (...) {
        if (Application) Application->HandleException(std::current_exception());
        return 0;
    }
}

void RegisterWindowClass(const wchar_t* name, HICON icon) {
    WNDCLASSEXW wc{};
    if (GetClassInfoExW(Instance(), name, &wc)) return;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ControlWindowProc;
    wc.hInstance = Instance();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hIcon = icon;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

// The buttons notify their focus (BS_NOTIFY), and such a button takes a
// second click that comes quickly as a double click and does not press. Every
// click of a push button presses it, however quick.
// A button answers for itself with its object in the form's accessible tree,
// so that a reader that follows the focus or the mouse to it meets the same
// object as one that walks the tree.
LRESULT CALLBACK PushButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) noexcept {
    if (msg == WM_LBUTTONDBLCLK) msg = WM_LBUTTONDOWN;
    if (msg == WM_GETOBJECT) {
        TWinControl* button = OwnControl(hwnd);
        if (const LRESULT reference = button ? AnswerGetObject(*button, wp, lp) : 0) return reference;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

void CreateChildWindows(TWinControl& parent, HWND parentWindow, UINT& nextId) {
    for (TControl* c : parent.Controls()) {
        auto* child = dynamic_cast<TWinControl*>(c);
        if (!child) continue;
        const TRect b = child->BoundsRect();
        auto native = std::make_unique<WindowNative>();
        native->font = CreateFontFor(child->Font());
        native->background.reset(CreateSolidBrush(ToColorRef(child->Color())));
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (child->Visible ? WS_VISIBLE : 0);
        DWORD exStyle = 0;
        const wchar_t* windowClass = kPanelClass;
        if (dynamic_cast<TButton*>(child)) {
            windowClass = L"BUTTON";
            style |= BS_PUSHBUTTON | BS_NOTIFY | (child->TabStop ? WS_TABSTOP : 0);
        } else {
            style |= WS_CLIPCHILDREN;
            exStyle |= WS_EX_CONTROLPARENT;
        }
        if (!child->Enabled) style |= WS_DISABLED;
        HWND hwnd = CreateWindowExW(exStyle, windowClass, child->Caption().c_str(), style, b.Left, b.Top, b.Width(),
                                    b.Height(), parentWindow, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nextId++)),
                                    Instance(), child);
        if (!hwnd) throw EOutOfResources(L"Error creating window for " + child->Name);
        native->window.reset(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(child));
        if (dynamic_cast<TButton*>(child)) SetWindowSubclass(hwnd, PushButtonProc, 0, 0);
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(native->font.get()), FALSE);
        child->Native = std::move(native);
        CreateChildWindows(*child, hwnd, nextId);
    }
}

} // namespace

HWND WindowOf(const TControl& control) {
    auto* native = NativeWindow(control);
    return native ? native->window.get() : nullptr;
}

COLORREF ToColorRef(TColor color) {
    if ((color & 0xFF000000u) == 0xFF000000u) return GetSysColor(static_cast<int>(color & 0xFF));
    return color & 0x00FFFFFFu;
}

UniqueFont CreateFontFor(const TFont& font) {
    return UniqueFont(CreateFontW(font.Height, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, font.Italic, font.Underline,
                                  font.StrikeOut, static_cast<BYTE>(font.Charset), OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                  font.Name.c_str()));
}

bool IsDialogKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN) return false;
    auto* button = dynamic_cast<TButton*>(OwnControl(msg.hwnd));
    if (!button) return false;
    TCustomForm* form = FormOf(*button);
    if (!form) return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // The footer's buttons in tab order, for the arrow keys.
    const auto siblingNext = [&](bool forward) {
        std::vector<TWinControl*> group;
        for (TWinControl* stop : form->TabStops()) {
            if (stop->Parent() == button->Parent()) group.push_back(stop);
        }
        const auto it = std::find(group.begin(), group.end(), button);
        const std::size_t i = CycleNext(it == group.end() ? npos : static_cast<std::size_t>(it - group.begin()),
                                        group.size(), forward);
        return i == npos ? nullptr : group[i];
    };
    switch (msg.wParam) {
    case VK_TAB:
        if (!ctrl) FocusControl(form->FindNextControl(button, !shift));
        return true;
    case VK_RIGHT:
    case VK_DOWN:
        FocusControl(siblingNext(true));
        return true;
    case VK_LEFT:
    case VK_UP:
        FocusControl(siblingNext(false));
        return true;
    case VK_RETURN:
        if (!shift && !ctrl) button->Click();
        return true;
    case VK_ESCAPE:
        return true;
    default:
        return false;
    }
}

} // namespace vcl::win32

namespace vcl::platform {

void CreateFormWindow(TCustomForm& form, bool isMainForm) {
    using namespace vcl::win32;
    HICON icon = LoadIconW(Instance(), L"MAINICON");
    if (!icon) icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    const std::wstring className = form.FormClassName.empty() ? L"TForm" : form.FormClassName;
    RegisterWindowClass(className.c_str(), nullptr);
    RegisterWindowClass(kPanelClass, nullptr);

    DWORD style = WS_CLIPCHILDREN;
    switch (form.BorderStyle) {
    case TFormBorderStyle::bsNone: style |= WS_POPUP; break;
    case TFormBorderStyle::bsSingle:
    case TFormBorderStyle::bsToolWindow: style |= WS_CAPTION | WS_BORDER; break;
    case TFormBorderStyle::bsDialog: style |= WS_CAPTION | DS_MODALFRAME; break;
    default: style |= WS_CAPTION | WS_THICKFRAME; break;
    }
    if (form.BorderStyle != TFormBorderStyle::bsNone) {
        if (form.BorderIconSystemMenu) style |= WS_SYSMENU;
        if (form.BorderIconMinimize && form.BorderStyle != TFormBorderStyle::bsDialog) style |= WS_MINIMIZEBOX;
        if (form.BorderIconMaximize && form.BorderStyle != TFormBorderStyle::bsDialog) style |= WS_MAXIMIZEBOX;
    }
    DWORD exStyle = WS_EX_CONTROLPARENT;
    if (isMainForm && Application && Application->MainFormOnTaskBar) exStyle |= WS_EX_APPWINDOW;
    RECT outer{0, 0, form.ClientWidth(), form.ClientHeight()};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);

    auto native = std::make_unique<WindowNative>();
    native->background.reset(CreateSolidBrush(ToColorRef(form.Color())));
    HWND hwnd = CreateWindowExW(exStyle, className.c_str(), form.Caption().c_str(), style, form.Left(), form.Top(),
                                outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, Instance(), &form);
    if (!hwnd) throw EOutOfResources(L"Error creating window");
    native->window.reset(hwnd);
    form.Native = std::move(native);
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    UINT nextId = kFirstControlId;
    CreateChildWindows(form, hwnd, nextId);
    // Whether a label paints its own ground is settled once, with the windows,
    // not at each label's first paint.
    const bool opaqueLabels = !VisualStylesInUse();
    for (TComponent* c : form.Components()) {
        if (auto* timer = dynamic_cast<TTimer*>(c)) {
            // A timer's window is made with the form's, so that starting the
            // timer costs only the start.
            TimerWindow(*timer);
            continue;
        }
        if (!dynamic_cast<TLabel*>(c)) continue;
        auto label = std::make_unique<LabelNative>();
        label->opaque = opaqueLabels;
        c->Native = std::move(label);
    }
    // The system may have granted another client size than asked for.
    RECT client{};
    GetClientRect(hwnd, &client);
    form.SetClientSize(client.right, client.bottom);
}

void BoundsChanged(TWinControl& control) {
    HWND hwnd = win32::WindowOf(control);
    if (!hwnd || !control.Parent()) return;
    const TRect b = control.BoundsRect();
    SetWindowPos(hwnd, nullptr, b.Left, b.Top, b.Width(), b.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void DetachWindow(TWinControl& control) {
    if (HWND hwnd = win32::WindowOf(control)) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
}

void InvalidateArea(TControl& control, const TRect& rect) {
    TWinControl* parent = control.Parent();
    HWND hwnd = parent ? win32::WindowOf(*parent) : nullptr;
    if (!hwnd) return;
    const RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    InvalidateRect(hwnd, &r, FALSE);
}

} // namespace vcl::platform

// ---- the application's message loop ----

void TApplication::Run() {
    using namespace vcl::win32;
    TCustomForm* form = MainForm();
    HWND hwnd = form ? WindowOf(*form) : nullptr;
    if (hwnd && ShowMainForm) {
        if (form->Position == TPosition::poMainFormCenter || form->Position == TPosition::poScreenCenter) {
            RECT outer{};
            GetWindowRect(hwnd, &outer);
            const vcl::Point p = vcl::CenteredPosition(
                outer.right - outer.left, outer.bottom - outer.top, GetSystemMetrics(SM_CXSCREEN),
                GetSystemMetrics(SM_CYSCREEN), GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN));
            SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        STARTUPINFOW si{};
        si.cb = sizeof si;
        GetStartupInfoW(&si);
        const bool requested = (si.dwFlags & STARTF_USESHOWWINDOW) != 0;
        const int request = requested ? si.wShowWindow : SW_SHOWDEFAULT;
        int show = SW_SHOWNORMAL;
        if (request == SW_SHOWMAXIMIZED) show = SW_SHOWMAXIMIZED;
        else if (request == SW_SHOWMINNOACTIVE) show = SW_SHOWMINNOACTIVE;
        ShowWindow(hwnd, show);
        // Windows ignores the argument of a program's first ShowWindow when
        // its launcher gave a show request, and shows the window as that
        // request says. Where the request is not the state chosen here (to
        // hide, to minimise with activation, to show without activation …),
        // the second call, whose argument is honoured, shows the chosen
        // state; where the first call was honoured, it changes nothing.
        if (requested && request != show) ShowWindow(hwnd, show);
        UpdateWindow(hwnd);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The keyboard handling runs handlers (Enter clicks a button), outside
        // any window procedure; what they raise is reported here. Dispatched
        // messages need no guard: the window procedures let nothing out.
        bool used = false;
        try {
            used = IsDialogKey(msg);
        } catch (...) {
            HandleException(std::current_exception());
            continue;
        }
        if (used) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
