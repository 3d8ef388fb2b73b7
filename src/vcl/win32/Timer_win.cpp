// The timer on Win32: a system timer on a hidden message-only window of its
// own, whose ticks reach only the timer's running period.
#include <windows.h>

#include <memory>

#include "../Timer.h"
#include "../Platform.h"
#include "Kinds.h"
#include "Native.h"

namespace vcl::win32 {
namespace {

constexpr wchar_t kTimerWindowClass[] = L"TTimerWindow";

// No exception leaves a window procedure: one that reached the system's
// frames would end the 32-bit process. A tick passes what its handler raises
// to the timer's owners itself.
LRESULT CALLBACK TimerWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    switch (msg) {
    case WM_NCCREATE:
        AttachWindow(*static_cast<TimerNative*>(reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams), hwnd);
        break;
    case WM_NCDESTROY:
        if (WindowRecord* record = RecordOf(hwnd)) DetachWindow(*record, hwnd);
        break;
    case WM_TIMER:
        // Only the running period's timer ticks; a stopped one never does.
        if (auto* native = static_cast<TimerNative*>(RecordOf(hwnd)); native && native->id != 0 && wp == native->id) {
            native->timer->Tick();
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

#ifdef ZEMBRIK_TEST_HOOKS
// Test builds only: the system refuses timers while this file exists beside
// the program, so that the refusal's handling can be seen from outside.
bool TimersRefused() {
    return FileBesideProgram(L"refuse-timers");
}
#endif

class Timer final : public ControlKind {
public:
    // A timer's window is made with the form's, so that starting the timer
    // costs only the start.
    void Prepare(TComponent& timer, bool) const override { TimerWindow(static_cast<TTimer&>(timer)); }
};

} // namespace

TimerNative* TimerWindow(TTimer& timer) {
    if (auto* native = dynamic_cast<TimerNative*>(timer.Native.get())) return native;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    if (!GetClassInfoExW(instance, kTimerWindowClass, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = TimerWindowProc;
        wc.hInstance = instance;
        wc.lpszClassName = kTimerWindowClass;
        RegisterClassExW(&wc);
    }
    auto native = std::make_unique<TimerNative>(timer);
    CreateWindowExW(0, kTimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, native.get());
    if (!native->window) return nullptr;
    auto* raw = native.get();
    timer.Native = std::move(native);
    return raw;
}

const ControlKind& TimerKind() {
    static const Timer kind;
    return kind;
}

} // namespace vcl::win32

bool vcl::platform::StartTimer(TTimer& timer) {
#ifdef ZEMBRIK_TEST_HOOKS
    if (win32::TimersRefused()) return false;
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

void vcl::platform::StopTimer(TTimer& timer) {
    auto* native = dynamic_cast<win32::TimerNative*>(timer.Native.get());
    if (!native || native->id == 0) return;
    if (KillTimer(native->window.get(), native->id)) win32::CountHandle(win32::HandleKind::Timer, -1);
    // A tick of this period that already waits in the queue is ignored when it
    // arrives: its id is no longer the running one.
    native->id = 0;
}
