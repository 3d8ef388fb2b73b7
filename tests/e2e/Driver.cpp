/*
 * Starts the program under test as a separate process, finds its windows through the system's
 * window lists, feeds it mouse and keyboard input and reads the screen back as pixels. A Program
 * is made first, and its process id and main window are what the searches, probes and captures
 * work from. Input goes to whatever is on the screen or has the focus, so a step has to wait for
 * its window before it clicks. Nothing here throws on a failed system call: failure comes back as
 * null, -1, false, an empty text or Problem().
 */
#include "Driver.h"

#include <algorithm>

#include <atomic>
#include <thread>

namespace e2e {

// The condition is tested before the clock, so it runs at least once even with a zero timeout, and
// once more after the last sleep. The call can therefore outlast the timeout by one poll and the
// time the condition itself takes.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
             std::chrono::milliseconds poll) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll);
    }
}

void Pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::wstring DriverDirectory() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    // The separator stays at the end, so callers append a file name directly. Without a separator,
    // npos + 1 wraps to 0 and the result is empty.
    return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

std::wstring ProgramDirectory() {
    wchar_t dir[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"ZEMBRIK_E2E_PROGRAM_DIR", dir, MAX_PATH);
    // Zero means the variable is unset or empty; a value of MAX_PATH or more is the size the
    // buffer would have needed, and its content is then not usable. Past this line the path has at
    // least one character, which back() below relies on.
    if (n == 0 || n >= MAX_PATH) return DriverDirectory();
    std::wstring path(dir, n);
    if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path;
}

namespace {
// A plain function, not a lambda: on 32-bit Windows the callback must be stdcall.
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
    // TRUE keeps the enumeration going; FALSE would end it at this window.
    return TRUE;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> all;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
    return all;
}

std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> all;
    EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&all));
    return all;
}
} // namespace

std::wstring ProbeBuild() {
    return ProgramDirectory() + L"Zembrik_probe.exe";
}

long AskProbe(const Program& program, const wchar_t* message, WPARAM wp) {
    DWORD_PTR result = 0;
    // Registering the same text in two processes yields the same message number, so the program
    // recognises what is sent here. The time limit keeps a hung program from blocking the driver
    // for good.
    if (!SendMessageTimeoutW(program.Window(), RegisterWindowMessageW(message), wp, 0, SMTO_ABORTIFHUNG, 5000,
                             &result)) {
        return -1;
    }
    return static_cast<long>(result);
}

// Works on a snapshot of the window list: a window that goes away meanwhile has no owner and no
// class name any more and simply fails the match. The class name must match in case too, and the
// first match in the system's order wins.
HWND FindProcessWindow(DWORD pid, const wchar_t* className) {
    for (HWND hwnd : TopLevelWindows()) {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == pid && ClassName(hwnd) == className && IsWindowVisible(hwnd)) return hwnd;
    }
    return nullptr;
}

std::wstring WindowText(HWND hwnd) {
    wchar_t text[1024] = {};
    GetWindowTextW(hwnd, text, 1024);
    return text;
}

std::wstring ClassName(HWND hwnd) {
    wchar_t cls[256] = {};
    GetClassNameW(hwnd, cls, 256);
    return cls;
}

RECT RectInParent(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    // GetParent also returns the owner of a top-level popup, so the style decides: only a true
    // child is converted. MapWindowPoints treats the rectangle as its two corner points, hence the
    // 2.
    if (HWND parent = GetParent(hwnd); parent && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

HWND WaitForMessageBox(DWORD pid, std::chrono::milliseconds timeout) {
    HWND box = nullptr;
    WaitFor([&] { return (box = FindProcessWindow(pid, L"#32770")) != nullptr; }, timeout);
    // Let it paint before anyone looks at it or clicks it.
    if (box) Pause(200ms);
    return box;
}

std::wstring MessageBoxText(HWND box) {
    // The box keeps its text in a static control with the identifier 0xFFFF.
    if (HWND text = GetDlgItem(box, 0xFFFF)) return WindowText(text);
    std::wstring all;
    for (HWND child : ChildWindows(box)) {
        if (_wcsicmp(ClassName(child).c_str(), L"Static") == 0) all += WindowText(child);
    }
    return all;
}

// The button is clicked on the screen, so the box has to be uncovered. IDCANCEL is tried when no
// control bears IDOK; with neither, nothing is clicked.
void DismissMessageBox(HWND box) {
    HWND ok = GetDlgItem(box, IDOK);
    if (!ok) ok = GetDlgItem(box, IDCANCEL);
    if (ok) ClickCenter(ok);
}

Program::Program(std::wstring exe, int showCommand, bool waitForWindow) {
    if (exe.empty()) exe = ProgramDirectory() + L"Zembrik.exe";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Zero is a real request (SW_HIDE), so only a negative value means that none is passed on.
    if (showCommand >= 0) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(showCommand);
    }
    // The quotes keep a path with spaces together as one argument. CreateProcessW may write into
    // the command line, so it gets the string's own buffer and not a constant.
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &process_)) {
        problem_ = "CreateProcess failed with error " + std::to_string(GetLastError());
        // A null process handle is what Running, WaitForExit and the destructor take as "never
        // started".
        process_ = {};
        return;
    }
    WaitForInputIdle(process_.hProcess, 10000);
    if (waitForWindow) {
        // The lambda stores each search's result in window_, so after a time-out it is null and
        // the branches below tell a slow program from one that has ended.
        WaitFor([&] { return (window_ = FindProcessWindow(process_.dwProcessId, L"TForm9")) != nullptr; }, 15s);
        // Let the first paint reach the screen.
        if (window_) std::this_thread::sleep_for(300ms);
        else if (Running()) problem_ = "no window within 15 s";
        else problem_ = "the program ended with code " + std::to_string(WaitForExit(0ms)) + " before showing its window";
    }
}

Program::~Program() {
    if (!process_.hProcess) return;
    if (Running()) {
        TerminateProcess(process_.hProcess, 99);
        // TerminateProcess only begins the end. The wait lets the process let go of its exe, which
        // could not be deleted while it runs.
        WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

bool Program::Running() const {
    // A wait of zero only asks: a process handle is signalled once the process has ended, so a
    // time-out means it still runs.
    return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

long Program::WaitForExit(std::chrono::milliseconds timeout) {
    if (!process_.hProcess) return -1;
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<long>(code);
}

HWND Program::Button(const std::wstring& caption) const {
    for (HWND hwnd : ChildWindows(window_)) {
        if (_wcsicmp(ClassName(hwnd).c_str(), L"Button") == 0 && WindowText(hwnd) == caption) return hwnd;
    }
    return nullptr;
}

// GetFocus knows only the calling thread's own windows, so the focus is asked of the thread that
// owns the program's window.
HWND Program::Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(window_, nullptr);
    if (!GetGUIThreadInfo(thread, &info)) return nullptr;
    return info.hwndFocus;
}

// Gives the position the system reports, without the displacement that OnScreen adds.
RECT Program::ClientOnScreen(HWND hwnd) const {
    RECT r{};
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT Program::OnScreen(const RECT& client) const {
    RECT r = client;
    MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&r), 2);
    // With the client area's corner at (100, 50) and a displacement of (4, 4), the client point
    // (10, 10) is seen at (114, 64).
    OffsetRect(&r, displaced_.x, displaced_.y);
    return r;
}

Capture Program::ClientShot() const {
    RECT client{};
    GetClientRect(window_, &client);
    return CaptureScreen(OnScreen(client));
}

namespace {
void Send(INPUT input) {
    SendInput(1, &input, sizeof input);
}
} // namespace

void ClickAt(POINT p) {
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute mouse positions run from 0 to 65535 across the primary screen. Dividing by w - 1
    // puts the last pixel at exactly 65535, and adding w / 2 rounds to about the nearest step: at
    // a width of 1920, x = 960 becomes 32785.
    input.mi.dx = static_cast<LONG>((p.x * 65535LL + w / 2) / (w - 1));
    input.mi.dy = static_cast<LONG>((p.y * 65535LL + h / 2) / (h - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    Send(input);
    std::this_thread::sleep_for(30ms);
    // The button pressed where the pointer now is, as a mouse does: Wine 10
    // loses a press that carries coordinates of its own over a window that it
    // enlarges for its program, though the pointer stands where it should.
    input.mi.dx = 0;
    input.mi.dy = 0;
    input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    Send(input);
    std::this_thread::sleep_for(30ms);
    input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    Send(input);
    std::this_thread::sleep_for(50ms);
}

void ClickCenter(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void PressKey(WORD vk, bool shift, bool ctrl, bool alt) {
    const auto key = [](WORD code, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        Send(input);
        std::this_thread::sleep_for(15ms);
    };
    // Modifiers go down before the key and come up after it in reverse order, so that the program
    // sees them held for the whole stroke and none stays down for the next one.
    if (shift) key(VK_SHIFT, false);
    if (ctrl) key(VK_CONTROL, false);
    if (alt) key(VK_MENU, false);
    key(vk, false);
    key(vk, true);
    if (alt) key(VK_MENU, true);
    if (ctrl) key(VK_CONTROL, true);
    if (shift) key(VK_SHIFT, true);
    std::this_thread::sleep_for(100ms);
}

POINT NonClientPoint(HWND window, LRESULT hitCode) {
    RECT r{};
    GetWindowRect(window, &r);
    // The window reads the point in its own program's coordinates, which the
    // system scales where it enlarges the window.
    const int own = WindowPixelsPerInch(window);
    const int seen = ScreenPixelsPerInch();
    const auto hit = [&](int x, int y) {
        // For a window made for 96 on a screen of 144, the screen's x = 300 is asked as 200. A
        // resolution of 0 means the system cannot say, and the point goes unscaled.
        if (own > 0 && own != seen) {
            x = ScaleRound(x, own, seen);
            y = ScaleRound(y, own, seen);
        }
        // Stays HTNOWHERE when the window does not answer in time, so silence does not count as a
        // hit on a button or the caption.
        DWORD_PTR result = HTNOWHERE;
        SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000, &result);
        return static_cast<LRESULT>(result) == hitCode;
    };
    // A program still busy with its first paint (an enlarged window's takes
    // long under the emulator) answers nothing until it is done.
    WaitFor(
        [&] {
            DWORD_PTR answer = 0;
            return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer) != 0;
        },
        15s, 100ms);
    // The caption's buttons sit at its right end; its middle row is tried first.
    const int middle = r.top + GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    // The scan runs leftwards, so the first hit lies at the right edge of the part sought; the
    // returned point is moved a few pixels further in, off that edge.
    for (int x = r.right - 2; x > r.right - 200 && x > r.left; x -= 2) {
        if (hit(x, middle)) return {x - 4, middle};
    }
    // When the middle row has no hit, a grid over the top 60 rows and the rightmost 200 columns is
    // searched.
    for (int y = r.top; y < r.top + 60 && y < r.bottom; y += 3) {
        for (int x = r.right - 1; x > r.right - 200 && x > r.left; x -= 3) {
            if (hit(x, y)) return {x - 3, y};
        }
    }
    return {-1, -1};
}

Surface::Surface(int width, int height) : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory. With 32 bits a pixel the rows have no
    // padding either, so pixel (x, y) is at y * width + x.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // This memory belongs to the bitmap and is valid only until the bitmap is deleted.
    bits_ = static_cast<const unsigned*>(bits);
    old_ = SelectObject(dc_, bitmap_);
}

Surface::~Surface() {
    // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back
    // first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

Capture Surface::Read() const {
    // GDI may hold drawing calls back in a batch; without the flush the memory could still lack
    // the latest ones.
    GdiFlush();
    Capture c;
    c.width = width_;
    c.height = height_;
    if (!bits_) return c;
    c.pixels.assign(bits_, bits_ + static_cast<size_t>(width_) * height_);
    // The top byte carries no colour and its value is not dependable. Clearing it lets equal
    // colours compare equal and keeps every real pixel apart from kOffScreen.
    for (auto& px : c.pixels) px &= 0xFFFFFF;
    return c;
}

Capture CaptureScreen(const RECT& r) {
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return Capture{std::max(width, 0), std::max(height, 0), {}};
    // Only the part on the screen is copied (Wine 10 copies nothing when the
    // source reaches past the screen's edge); the rest is marked off-screen.
    const RECT desktop{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                       GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                       GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    RECT shown{};
    IntersectRect(&shown, &r, &desktop);
    Surface surface(width, height);
    HDC screen = GetDC(nullptr);
    // The copy lands where its part belongs in the result: for r.left = -4 and a screen that
    // starts at 0, it begins in column 4. If nothing of r is on the screen, shown is empty and the
    // loop below marks every pixel.
    BitBlt(surface.Dc(), shown.left - r.left, shown.top - r.top, shown.right - shown.left, shown.bottom - shown.top,
           screen, shown.left, shown.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    Capture c = surface.Read();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Marked only after Read, whose masking would turn kOffScreen into black.
            if (!PtInRect(&shown, POINT{r.left + x, r.top + y})) c.pixels[static_cast<size_t>(y) * width + x] = kOffScreen;
        }
    }
    return c;
}

int ScreenPixelsPerInch() {
    HDC dc = GetDC(nullptr);
    const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return ppi;
}

namespace {
// Windows 10's calls for the resolution of windows and threads, found at run
// time: the driver also runs where they are missing. Their context handles
// are opaque; -1 is "not aware".
using ThreadContextSetter = HANDLE(WINAPI*)(HANDLE);
using WindowContextGetter = HANDLE(WINAPI*)(HWND);
using WindowDpiGetter = UINT(WINAPI*)(HWND);
const HANDLE kUnawareContext = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1));

// Null where the system lacks the function; each caller checks for that. The callers keep the
// result in a static, so each name is looked up once.
template <typename F> F User32(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// Sets this thread's context, returning the previous one (null if none was set).
HANDLE SetThreadContext(HANDLE context) {
    static const auto set = User32<ThreadContextSetter>("SetThreadDpiAwarenessContext");
    // A null context changes nothing, so handing back a null "previous" is harmless where the call
    // is missing or failed.
    return set && context ? set(context) : nullptr;
}
} // namespace

int UnawarePixelsPerInch() {
    // The resolution is read between the two switches because the system answers according to the
    // context of the asking thread.
    const HANDLE previous = SetThreadContext(kUnawareContext);
    const int ppi = ScreenPixelsPerInch();
    SetThreadContext(previous);
    return ppi;
}

int WindowPixelsPerInch(HWND hwnd) {
    static const auto get = User32<WindowDpiGetter>("GetDpiForWindow");
    return get ? static_cast<int>(get(hwnd)) : 0;
}

AsItsProgramSees::AsItsProgramSees(HWND hwnd) {
    static const auto get = User32<WindowContextGetter>("GetWindowDpiAwarenessContext");
    // Where the calls are missing, previous_ stays null and the destructor does nothing. The
    // context belongs to the thread, so the object must go on the thread that made it, and nested
    // ones in reverse order.
    if (get) previous_ = SetThreadContext(get(hwnd));
}

AsItsProgramSees::~AsItsProgramSees() {
    SetThreadContext(previous_);
}

int MeasuredDigitHeight(int ppi) {
    // A negative height asks for the size of the characters without the internal leading. At 144
    // pixels per inch it is -11 * 144 / 96 = -16.5, rounded to -17.
    const int height = ScaleRound(-11, ppi, 96);
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, L"0", 1, &size);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    // The height of the font's whole character cell, not of the digit's inked part.
    return size.cy;
}

// Needs a positive d. Division truncates towards zero, so a remainder of at least half moves the
// result one further out: 5 / 2 gives 3 and -5 / 2 gives -3. The sign comes from the product,
// since the quotient of -1 / 2 is 0 and has lost it.
int ScaleRound(int value, int m, int d) {
    const long long num = static_cast<long long>(value) * m;
    const long long q = num / d;
    const long long rem = num % d;
    if (2 * (rem < 0 ? -rem : rem) >= d) return static_cast<int>(num < 0 ? q - 1 : q + 1);
    return static_cast<int>(q);
}

ScratchDir::ScratchDir() {
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring base(temp);
    // Removed because the name appended below brings its own separator.
    if (!base.empty() && base.back() == L'\\') base.pop_back();
    for (;;) {
        // The process id separates drivers that run at once, the atomic counter the directories
        // within one. A name left over from an earlier run with the same id is skipped by counting
        // on.
        path_ = base + L"\\zembrik-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        if (CreateDirectoryW(path_.c_str(), nullptr)) break;
        // Another name would not help against any other error, so the loop ends, with path_ set
        // but no directory made.
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
}

ScratchDir::~ScratchDir() {
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((path_ + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // The test also passes over the "." and ".." entries, which are listed as directories.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((*this / found.cFileName).c_str());
        } while (FindNextFileW(find, &found));
        // The open search keeps the directory in use, so it is closed before the removal, which
        // also needs the directory to be empty.
        FindClose(find);
    }
    RemoveDirectoryW(path_.c_str());
}

bool Touch(const std::wstring& path) {
    // CREATE_ALWAYS makes the file or empties an existing one. Sharing nothing, the call fails
    // while another handle has the file open for reading or writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

} // namespace e2e
