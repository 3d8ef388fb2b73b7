// The baseline for the benchmarks: a bare top-level window of the same client
// size, white, nothing else but a bare count (below). Built with BARE_WITH_COMMON_CONTROLS it also
// carries the program's manifest and starts version 6 of the common controls.
// Built with BARE_DRAWS_TIME its count draws the time as the program shows it
// (the same font, size, colour and place, the whole window repainted at
// once): what drawing that text alone costs a count.
#include <windows.h>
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

void DrawTime(HDC dc) {
    wchar_t text[8] = L"1:00";
    if (secondsShown < 60) wsprintfW(text, L"0:%02d", secondsShown);
    const HGDIOBJ old = SelectObject(dc, timeFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 255));
    RECT display{0, 89, 1018, 627};
    DrawTextW(dc, text, -1, &display, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
}
#endif

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
#ifdef BARE_DRAWS_TIME
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawTime(dc);
#else
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(shaded ? LTGRAY_BRUSH : WHITE_BRUSH)));
#endif
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONUP:
        ticksLeft = 60;
        SetTimer(hwnd, kTimer, 1000, nullptr);
        return 0;
    case WM_TIMER:
        KillTimer(hwnd, kTimer);
        shaded = !shaded;
#ifdef BARE_DRAWS_TIME
        secondsShown = ticksLeft - 1;
#endif
        InvalidateRect(hwnd, nullptr, FALSE);
        if (--ticksLeft > 0) SetTimer(hwnd, kTimer, 1000, nullptr);
        return 0;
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
    timeFont = CreateFontW(-267, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
#endif
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = L"BareWindow";
    RegisterClassW(&wc);
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    RECT r{0, 0, 1018, 739};
    AdjustWindowRect(&r, style, FALSE);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    HWND hwnd = CreateWindowExW(WS_EX_APPWINDOW, L"BareWindow", L"Bare", style, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                                (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, nullptr, nullptr, instance, nullptr);
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
