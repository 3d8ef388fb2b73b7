// Drives the real program from outside, as a user or an assistive tool would:
// windows and their rectangles, the focus, the screen's pixels, real input.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits until the condition holds or the deadline passes; true if it held.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
             std::chrono::milliseconds poll = 20ms);
void Pause(std::chrono::milliseconds duration);
long long MillisecondsSince(Clock::time_point start);

// The directory of the driver.
std::wstring DriverDirectory();
// The directory of the programs under test (Zembrik.exe, Zembrik_probe.exe):
// ZEMBRIK_E2E_PROGRAM_DIR when set (the harness runs the 32-bit product from
// a 64-bit driver that way), otherwise the driver's own.
std::wstring ProgramDirectory();

struct Capture;

// One running copy of the program; ended when the object goes.
class Program {
public:
    // Starts the exe (default: Zembrik.exe beside the driver) with an optional
    // show request, and waits for its window to be visible.
    explicit Program(std::wstring exe = L"", int showCommand = -1, bool waitForWindow = true);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    HWND Window() const { return window_; }
    // Why there is no window, when there is none.
    const std::string& Problem() const { return problem_; }
    DWORD ProcessId() const { return process_.dwProcessId; }
    bool Running() const;
    // Waits for the process to end; returns its exit code, or -1 on time-out.
    long WaitForExit(std::chrono::milliseconds timeout);
    // The button child window with this caption.
    HWND Button(const std::wstring& caption) const;
    // The window of the program with the keyboard focus.
    HWND Focus() const;
    // Client rectangle of a window in screen coordinates.
    RECT ClientOnScreen(HWND hwnd) const;
    // A rectangle in the main window's client coordinates, where the screen
    // shows it.
    RECT OnScreen(const RECT& client) const;
    // Where the screen shows the window this far right and down of where its
    // rectangle says. Windows shows a window where its rectangle says, and so
    // does Wine 8; Wine 10 without a window manager keeps a window that covers
    // the whole screen (a maximised one, whose frame reaches past the screen's
    // edges) within the screen and draws it from its frame's corner, so that
    // everything in it shows as far right and down as the frame reaches past
    // the screen's top-left corner, and as much of it past the right and
    // bottom edges is not shown.
    void ShownDisplaced(POINT by) { displaced_ = by; }
    // The whole client area of the main window as the screen shows it.
    Capture ClientShot() const;

private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
    std::string problem_;
    POINT displaced_{0, 0};
};

// The test build of the program (Zembrik_probe.exe) beside the driver.
std::wstring ProbeBuild();
// Sends one of the test build's registered messages to its window and returns
// the answer, or -1 when none came.
long AskProbe(const Program& program, const wchar_t* message, WPARAM wp);

// Top-level visible window of a process with the class name, or null.
HWND FindProcessWindow(DWORD pid, const wchar_t* className);
std::wstring WindowText(HWND hwnd);
std::wstring ClassName(HWND hwnd);
// A window's rectangle in its parent's client coordinates (the screen's for a top-level one).
RECT RectInParent(HWND hwnd);

// Message boxes of a process: the box's window (class "#32770"), its text and
// its OK button.
HWND WaitForMessageBox(DWORD pid, std::chrono::milliseconds timeout);
std::wstring MessageBoxText(HWND box);
// Presses the box's OK button with the mouse.
void DismissMessageBox(HWND box);

// Real input.
void ClickAt(POINT screen);
void ClickCenter(HWND hwnd);
void PressKey(WORD vk, bool shift = false, bool ctrl = false, bool alt = false);
// A screen point over the part of a top-level window that answers the hit
// test with this code (HTCLOSE, HTMAXBUTTON …), or {-1, -1}.
POINT NonClientPoint(HWND window, LRESULT hitCode);

// Pixels of a screen rectangle, 0x00RRGGBB each, row by row; kOffScreen for
// those outside the screen, which no colour equals.
constexpr unsigned kOffScreen = 0xFF000000u;
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<unsigned> pixels;
    unsigned At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Capture& o) const {
        return width == o.width && height == o.height && pixels == o.pixels;
    }
    bool operator!=(const Capture& o) const { return !(*this == o); }
};
Capture CaptureScreen(const RECT& r);

// A 32-bit top-down bitmap selected into a memory DC, to draw into and read.
class Surface {
public:
    Surface(int width, int height);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    HDC Dc() const { return dc_; }
    // One pixel, 0x00RRGGBB, once drawing has been flushed (GdiFlush).
    unsigned At(int x, int y) const { return bits_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF; }
    // All pixels, after flushing the drawing.
    Capture Read() const;

private:
    int width_;
    int height_;
    HDC dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    const unsigned* bits_ = nullptr;
};
constexpr unsigned Rgb(unsigned r, unsigned g, unsigned b) { return r << 16 | g << 8 | b; }

// The resolution the driver is told. Where the system scales the windows of
// programs that are not aware of display scaling (Windows 10 and 11, Wine 10),
// the runner declares the driver aware of it, so that this is the screen's
// true resolution and every rectangle and pixel the driver reads is the
// screen's own; elsewhere it is also what the program under test is told.
int ScreenPixelsPerInch();
// The resolution told to a program that declares no awareness of display
// scaling, as the program under test does: 96 where the system scales its
// windows, the screen's elsewhere.
int UnawarePixelsPerInch();
// The resolution a window was made for (GetDpiForWindow), or 0 where the
// system cannot say.
int WindowPixelsPerInch(HWND hwnd);
// While it lives, this thread sees the window's coordinates, sizes and system
// metrics as the window's own program does, unscaled.
class AsItsProgramSees {
public:
    explicit AsItsProgramSees(HWND hwnd);
    ~AsItsProgramSees();
    AsItsProgramSees(const AsItsProgramSees&) = delete;
    AsItsProgramSees& operator=(const AsItsProgramSees&) = delete;

private:
    HANDLE previous_ = nullptr;
};
// Height of the digit 0 in the window's own font (Tahoma -11, adjusted to the
// resolution) at the given resolution: 13 with the real face at 96 pixels per
// inch.
int MeasuredDigitHeight(int ppi = ScreenPixelsPerInch());
// value * m / d, rounded half away from zero.
int ScaleRound(int value, int m, int d);

// A directory of its own under the temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::wstring& Path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// Creates an empty file (or empties one); true on success.
bool Touch(const std::wstring& path);

// A copy of the test build under the given file name, in a directory of its
// own, whose timers are refused while the file `refuse` exists.
struct RefusalCopy {
    explicit RefusalCopy(const std::wstring& name) : exe(dir / name), refuse(dir / L"refuse-timers") {
        copied = CopyFileW(ProbeBuild().c_str(), exe.c_str(), FALSE) != 0;
    }
    ScratchDir dir;
    std::wstring exe;
    std::wstring refuse;
    bool copied = false;
};

} // namespace e2e
