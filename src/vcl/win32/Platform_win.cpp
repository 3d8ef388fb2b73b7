// The layer's platform services over Win32: resources, text measuring,
// timers, sounds, error boxes and the program's start-up and teardown.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "../Forms.h"
#include "../Platform.h"
#include "Native.h"

namespace vcl::platform {

const void* CallerAddress() {
    void* frames[1] = {nullptr};
    return RtlCaptureStackBackTrace(2, 1, frames, nullptr) == 1 ? frames[0] : nullptr;
}

bool LoadDescription(const std::wstring& resourceName, std::string& text) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, resourceName.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!info) return false;
    HGLOBAL data = LoadResource(module, info);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes) return false;
    text.assign(static_cast<const char*>(bytes), SizeofResource(module, info));
    return true;
}

std::wstring ModuleFileName() {
    // The default title is worked out from at most 256 characters of it.
    return win32::ModulePath(nullptr, 256);
}

std::wstring LowerCase(std::wstring text) {
    if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

int ScreenPixelsPerInch() {
    win32::ScreenDC dc;
    return GetDeviceCaps(dc.get(), LOGPIXELSY);
}

TextSize MeasureText(const TFont& font, const std::wstring& text) {
    win32::ScreenDC dc;
    win32::UniqueFont hfont = win32::CreateFontFor(font);
    win32::SelectGuard select(dc.get(), hfont.get());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc.get(), &tm);
    SIZE size{0, tm.tmHeight};
    if (!text.empty()) GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
    return {size.cx, size.cy};
}

namespace {

constexpr wchar_t kTimerWindowClass[] = L"TTimerWindow";

// No exception leaves a window procedure: one that reached the system's
// frames would end the 32-bit process.
LRESULT CALLBACK TimerWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    if (msg == WM_TIMER) {
        try {
            auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            auto* native = timer ? dynamic_cast<win32::TimerNative*>(timer->Native.get()) : nullptr;
            // Only the running period's timer ticks; a stopped one never does.
            if (native && native->id != 0 && wp == native->id) timer->Tick();
        } catch (...) {
            if (Application) Application->HandleException(std::current_exception());
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

#ifdef ZEMBRIK_TEST_HOOKS
// Test builds only: the system refuses timers while this file exists beside
// the program, so that the refusal's handling can be seen from outside.
bool TimersRefused() {
    return win32::FileBesideProgram(L"refuse-timers");
}
#endif

} // namespace

} // namespace vcl::platform

namespace vcl::win32 {

std::wstring ModulePath(HMODULE module, DWORD maxChars) {
    std::wstring path(maxChars + 1, L'\0');
    const DWORD n = GetModuleFileNameW(module, path.data(), maxChars + 1);
    path.resize(std::min(n, maxChars));
    return path;
}

TimerNative* TimerWindow(TTimer& timer) {
    if (auto* native = dynamic_cast<TimerNative*>(timer.Native.get())) return native;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    if (!GetClassInfoExW(instance, platform::kTimerWindowClass, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = platform::TimerWindowProc;
        wc.hInstance = instance;
        wc.lpszClassName = platform::kTimerWindowClass;
        RegisterClassExW(&wc);
    }
    HWND hwnd = CreateWindowExW(0, platform::kTimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!hwnd) return nullptr;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&timer));
    auto native = std::make_unique<TimerNative>();
    native->window.reset(hwnd);
    auto* raw = native.get();
    timer.Native = std::move(native);
    return raw;
}

#ifdef ZEMBRIK_TEST_HOOKS
namespace {
long liveHandles[3] = {};
long faults = 0;

LONG CALLBACK CountAccessViolation(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) ++faults;
    return EXCEPTION_CONTINUE_SEARCH;
}
} // namespace

void CountHandle(HandleKind kind, int delta) {
    liveHandles[static_cast<int>(kind)] += delta;
}

long LiveHandles(HandleKind kind) {
    return liveHandles[static_cast<int>(kind)];
}

void CountFaults() {
    AddVectoredExceptionHandler(1, CountAccessViolation);
}

long Faults() {
    return faults;
}

bool FileBesideProgram(const wchar_t* name) {
    std::wstring path = platform::ModuleFileName();
    path.erase(path.find_last_of(L"\\/") + 1);
    path += name;
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
#endif

} // namespace vcl::win32

namespace vcl::platform {

bool StartTimer(TTimer& timer) {
#ifdef ZEMBRIK_TEST_HOOKS
    if (TimersRefused()) return false;
#endif
    win32::TimerNative* native = win32::TimerWindow(timer);
    if (!native) return false;
    StopTimer(timer);
    const UINT_PTR id = ++native->generation;
    if (!SetTimer(native->window.get(), id, timer.Interval(), nullptr)) return false;
    win32::CountHandle(win32::HandleKind::Timer, +1);
    native->id = id;
    return true;
}

void StopTimer(TTimer& timer) {
    auto* native = dynamic_cast<win32::TimerNative*>(timer.Native.get());
    if (!native || native->id == 0) return;
    if (KillTimer(native->window.get(), native->id)) win32::CountHandle(win32::HandleKind::Timer, -1);
    // A tick of this period that already waits in the queue is ignored when it
    // arrives: its id is no longer the running one.
    native->id = 0;
}

void PostQuit(int exitCode) {
    PostQuitMessage(exitCode);
}

void PlayAlertSound(unsigned type) {
    MessageBeep(type);
}

void ShowErrorBox(const std::wstring& text, const std::wstring& caption) {
    ShowFixedErrorBox(text.c_str(), caption.c_str());
}

void ShowFixedErrorBox(const wchar_t* text, const wchar_t* caption) noexcept {
    HWND owner = nullptr;
    if (Application && Application->MainForm()) owner = win32::WindowOf(*Application->MainForm());
    if (owner && !IsWindowVisible(owner)) owner = nullptr;
    MessageBoxW(owner, text, caption, MB_OK | MB_ICONERROR);
}

void EndMouseCapture() {
    if (GetCapture()) ReleaseCapture();
}

} // namespace vcl::platform

namespace vcl {
namespace {

std::wstring ModuleNameOf(const void* address) {
    HMODULE module = nullptr;
    if (!address || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        static_cast<LPCWSTR>(address), &module)) {
        module = GetModuleHandleW(nullptr);
    }
    const std::wstring path = win32::ModulePath(module, MAX_PATH);
    return path.substr(path.find_last_of(L"\\/") + 1);
}

void ShowStartupError(std::exception_ptr error) {
    const ErrorReport report = DescribeError(error);
    const std::wstring text =
        StartupErrorText(report.className, ModuleNameOf(report.address), report.address, report.message);
    MessageBoxW(nullptr, text.c_str(), L"Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

} // namespace

void RegisterPictureTypes();

int RunProgram(const std::function<void()>& steps) {
    // A corrupted heap ends the process instead of going on. The system does
    // this by itself only for 64-bit processes and for 32-bit programs whose
    // header names a later subsystem version than this one's.
    HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);
    // Load system libraries from the system directory only.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
#ifdef ZEMBRIK_TEST_HOOKS
    win32::CountFaults();
#endif
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    int exitCode = 0;
    try {
        RegisterPictureTypes();
        Application = new TApplication();
        steps();
    } catch (...) {
        ShowStartupError(std::current_exception());
        exitCode = 1;
    }
    delete Application;
    return exitCode;
}

} // namespace vcl
