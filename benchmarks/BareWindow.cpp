// The baseline for the benchmarks: a bare top-level window of the same client
// size, white, nothing else but a bare count (below). Built with BARE_WITH_COMMON_CONTROLS it also
// carries the program's manifest and starts version 6 of the common controls.
// Built with BARE_DRAWS_TIME its count draws the time as the program shows it
// (the same font, size, colour and place, the whole window repainted at
// once): what drawing that text alone costs a count.
// Built with BARE_DRAWS_FIRST_PAINT as well as BARE_WITH_COMMON_CONTROLS, it
// paints what the program's first paint shows but its controls: the green
// header with its caption (the Chinese glyphs come through the system's font
// fallback for Tahoma, as in the program), the credit line on its ground, the
// time in blue and the green footer, each in the program's fonts and places.
// Built with BARE_MAKES_CHILD_WINDOWS as well, it is made of the program's
// windows too: the header and the footer are two plain child windows of a
// class of its own that paint their bands, the window has the program's
// icon, set as the program sets it, and the footer holds the three
// push buttons of common controls 6 with their captions in the footer's
// font, created in the program's order, the first one focused and drawn as
// the default button; its Start button starts the count, as the program's
// does (a press, a focus moved, two buttons drawn again). It is the floor
// for the program's start-up: what any window that shows this and is made
// of these windows must do, less the program's own work. Without the child windows it is the floor as it was
// first measured.
// Built with BARE_PAINTS_CHANGED_CELLS as well, it is the floor for a count:
// the same windows, whose tick invalidates only the character cells of the
// time whose characters changed and paints each with one opaque ExtTextOut
// (the cell's ground and its glyph in one pass, so no tick shows its ground
// first). Without it a tick repaints the whole display: the whole-display
// floor, kept as a row of its own.
#include <windows.h>
#ifdef BARE_PAINTS_CHANGED_CELLS
#define BARE_MAKES_CHILD_WINDOWS
#endif
#ifdef BARE_MAKES_CHILD_WINDOWS
#define BARE_DRAWS_FIRST_PAINT
#define BARE_WITH_COMMON_CONTROLS
#endif
#ifdef BARE_DRAWS_FIRST_PAINT
#define BARE_DRAWS_TIME
#endif
#ifdef BARE_WITH_COMMON_CONTROLS
#include <commctrl.h>
#endif

namespace {
// A click starts a bare count: 60 periods of a 1000 ms timer, each re-armed
// after its tick, each tick repainting the window in the other shade. It is
// the least that any such count costs on the system.
constexpr UINT_PTR kTimer = 1;
int ticksLeft = 0;
bool shaded = false;
#ifdef BARE_DRAWS_TIME
HFONT timeFont = nullptr;
int secondsShown = 60;

// Tahoma of a height in pixels, as the program makes its fonts.
HFONT TahomaFont(int height) {
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
}

// The time shown for a number of seconds left.
void TimeText(int seconds, wchar_t (&text)[8]) {
    if (seconds < 60) {
        wsprintfW(text, L"0:%02d", seconds);
    } else {
        lstrcpyW(text, L"1:00");
    }
}

void DrawTime(HDC dc) {
    wchar_t text[8];
    TimeText(secondsShown, text);
    const HGDIOBJ old = SelectObject(dc, timeFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 255));
    RECT display{0, 89, 1018, 627};
    DrawTextW(dc, text, -1, &display, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
}
#endif

#ifdef BARE_PAINTS_CHANGED_CELLS
// The cells of the time text as DrawText places it in the display (centred
// both ways), measured once: the digits of the face are all as wide, so the
// cells stay where they are from 1:00 to 0:00.
constexpr int kCells = 4;
RECT cells[kCells];
int cellsY = 0;
bool cellsMeasured = false;
// The characters of the tick's changed cells, painted by the next WM_PAINT.
wchar_t shownText[8] = L"1:00", changedText[8] = L"";

void MeasureCells(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    const HGDIOBJ old = SelectObject(dc, timeFont);
    int ends[kCells] = {};
    SIZE size{};
    GetTextExtentExPointW(dc, shownText, kCells, 0, nullptr, ends, &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    const int left = (1018 - size.cx) / 2;
    cellsY = 89 + (538 - size.cy) / 2;
    for (int i = 0; i < kCells; ++i) cells[i] = RECT{left + (i ? ends[i - 1] : 0), cellsY, left + ends[i], cellsY + size.cy};
    cellsMeasured = true;
}

// A tick: the cells whose characters changed are invalidated, nothing else.
void InvalidateChangedCells(HWND hwnd, int seconds) {
    if (!cellsMeasured) MeasureCells(hwnd);
    wchar_t text[8];
    TimeText(seconds, text);
    for (int i = 0; i < kCells; ++i) {
        changedText[i] = text[i] == shownText[i] ? 0 : text[i];
        if (changedText[i]) InvalidateRect(hwnd, &cells[i], FALSE);
    }
    lstrcpyW(shownText, text);
}

// Paints the changed cells, each in one opaque ExtTextOut: true when it did,
// false when the paint is not a tick's (the first paint, an exposure).
bool PaintChangedCells(HDC dc) {
    bool any = false;
    for (int i = 0; i < kCells; ++i) any = any || changedText[i];
    if (!any) return false;
    const HGDIOBJ old = SelectObject(dc, timeFont);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 255));
    for (int i = 0; i < kCells; ++i) {
        if (!changedText[i]) continue;
        ExtTextOutW(dc, cells[i].left, cellsY, ETO_OPAQUE, &cells[i], &changedText[i], 1, nullptr);
        changedText[i] = 0;
    }
    SelectObject(dc, old);
    return true;
}
#endif

#ifdef BARE_DRAWS_FIRST_PAINT
HFONT captionFont = nullptr;
HFONT creditFont = nullptr;

void Fill(HDC dc, const RECT& r, COLORREF colour) {
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

const COLORREF kGreen = RGB(128, 255, 128);

// The header, as the program's first paint shows it, with its top left
// corner at the origin.
void DrawHeader(HDC dc) {
    // The credit line's ground is as wide as its text, at the header's right
    // edge, as the program sizes its label.
    const wchar_t* creditText = L"\u3000\u8A2D\u8A08\uFF1ARuvo\u6559\u6750\u5DE5\u4F5C\u5BA4";
    HGDIOBJ old = SelectObject(dc, creditFont);
    RECT measured{0, 0, 0, 0};
    DrawTextW(dc, creditText, -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    RECT header{0, 0, 1018, 89}, credit{1018 - measured.right, 0, 1018, 89};
    Fill(dc, header, kGreen);
    Fill(dc, credit, RGB(221, 255, 221));
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, captionFont);
    SetTextColor(dc, RGB(0, 0, 0));
    // " One-minute countdown timer", and the credit line.
    DrawTextW(dc, L" \u4E00\u5206\u9418\u5012\u6578\u8A08\u6642\u5668", -1, &header,
              DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | DT_LEFT);
    SelectObject(dc, creditFont);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, creditText, -1, &credit, DT_SINGLELINE | DT_NOCLIP | DT_TOP | DT_RIGHT);
    SelectObject(dc, old);
}

// The footer's ground.
void DrawFooter(HDC dc, const RECT& footer) {
    Fill(dc, footer, kGreen);
}
#endif

#ifdef BARE_MAKES_CHILD_WINDOWS
HWND header = nullptr, footer = nullptr, firstButton = nullptr;

constexpr UINT_PTR kStartButton = 104;

// The two panels: plain child windows that paint their bands; the footer
// passes its buttons' clicks to the window.
LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND) return SendMessageW(GetParent(hwnd), msg, wp, lp);
    if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (hwnd == header) {
        DrawHeader(dc);
    } else {
        RECT client;
        GetClientRect(hwnd, &client);
        DrawFooter(dc, client);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

// The windows the program's window is made of, in the order it makes them:
// the header, the footer, then the footer's buttons Close, Reset and Start.
void CreateChildWindows(HWND form, HINSTANCE instance) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PanelProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = L"BarePanel";
    RegisterClassW(&wc);
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    header = CreateWindowExW(0, L"BarePanel", L"", child, 0, 0, 1018, 89, form, reinterpret_cast<HMENU>(UINT_PTR{100}),
                             instance, nullptr);
    footer = CreateWindowExW(0, L"BarePanel", L"", child, 0, 627, 1018, 112, form, reinterpret_cast<HMENU>(UINT_PTR{101}),
                             instance, nullptr);
    const struct {
        const wchar_t* caption;
        int left;
    } buttons[] = {{L"Close", 729}, {L"Reset", 0}, {L"Start", 289}};
    UINT_PTR id = 102;
    for (const auto& b : buttons) {
        HWND button = CreateWindowExW(0, L"BUTTON", b.caption, child | WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, b.left, 0,
                                      289, 112, footer, reinterpret_cast<HMENU>(id++), instance, nullptr);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(captionFont), FALSE);
        if (!firstButton) firstButton = button;
    }
}
#endif

void StartCount(HWND hwnd) {
    ticksLeft = 60;
    SetTimer(hwnd, kTimer, 1000, nullptr);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
#ifdef BARE_PAINTS_CHANGED_CELLS
        if (PaintChangedCells(dc)) {
            EndPaint(hwnd, &ps);
            return 0;
        }
#endif
#ifdef BARE_DRAWS_TIME
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
#if defined(BARE_DRAWS_FIRST_PAINT) && !defined(BARE_MAKES_CHILD_WINDOWS)
        DrawHeader(dc);
        DrawFooter(dc, RECT{0, 627, 1018, 739});
#endif
        DrawTime(dc);
#else
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(shaded ? LTGRAY_BRUSH : WHITE_BRUSH)));
#endif
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONUP:
        StartCount(hwnd);
        return 0;
    case WM_TIMER:
        KillTimer(hwnd, kTimer);
        shaded = !shaded;
#ifdef BARE_DRAWS_TIME
        secondsShown = ticksLeft - 1;
#endif
#ifdef BARE_PAINTS_CHANGED_CELLS
        InvalidateChangedCells(hwnd, secondsShown);
#else
        InvalidateRect(hwnd, nullptr, FALSE);
#endif
        if (--ticksLeft > 0) SetTimer(hwnd, kTimer, 1000, nullptr);
        return 0;
#ifdef BARE_MAKES_CHILD_WINDOWS
    case WM_COMMAND:
        if (LOWORD(wp) == kStartButton && HIWORD(wp) == BN_CLICKED) StartCount(hwnd);
        return 0;
    case WM_ACTIVATE:
        // The first button takes the focus and is drawn as the default one.
        if (LOWORD(wp) == WA_INACTIVE || HIWORD(wp)) return DefWindowProcW(hwnd, msg, wp, lp);
        SetFocus(firstButton);
        SendMessageW(firstButton, BM_SETSTYLE, BS_DEFPUSHBUTTON | BS_NOTIFY, TRUE);
        return 0;
#endif
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
#ifdef BARE_WITH_COMMON_CONTROLS
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
#endif
#ifdef BARE_DRAWS_TIME
    timeFont = TahomaFont(-267);
#endif
#ifdef BARE_DRAWS_FIRST_PAINT
    captionFont = TahomaFont(-32);
    creditFont = TahomaFont(-15);
#endif
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = L"BareWindow";
    RegisterClassW(&wc);
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
#ifdef BARE_MAKES_CHILD_WINDOWS
    style |= WS_CLIPCHILDREN;
#endif
    RECT r{0, 0, 1018, 739};
    AdjustWindowRect(&r, style, FALSE);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    HWND hwnd = CreateWindowExW(WS_EX_APPWINDOW, L"BareWindow", L"Bare", style, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                                (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, nullptr, nullptr, instance, nullptr);
#ifdef BARE_MAKES_CHILD_WINDOWS
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIconW(instance, L"MAINICON")));
    CreateChildWindows(hwnd, instance);
#endif
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
