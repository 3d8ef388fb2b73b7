// The timer on Win32: a system timer on the window of the form that owns it,
// whose ticks reach only the timer's running period. No window of its own:
// the form's window is there already, and one more window would cost the
// program's start and its exit their making and destroying.
#include <windows.h>

#include <memory>
#include <string>

#include "../Forms.h"
#include "../Timer.h"
#include "../Platform.h"
#include "Kinds.h"
#include "Native.h"

namespace vcl::win32 {
namespace {

#ifdef ZEMBRIK_TEST_HOOKS
// Test builds only: the system refuses timers while this file exists beside
// the program, so that the refusal's handling can be seen from outside.
bool TimersRefused() {
    return FileBesideProgram(L"refuse-timers");
}
#endif

TimerNative& NativeOf(TTimer& timer) {
    if (auto* native = RecordAs<TimerNative>(timer.Native.get())) return *native;
    auto native = std::make_unique<TimerNative>(timer);
    auto& raw = *native;
    timer.Native = std::move(native);
    return raw;
}

} // namespace

// The form a timer ticks on: its owner's, found through its owners; a
// control among them lies on the form it was placed in.
TCustomForm* FormOfTimer(const TTimer& timer) {
    for (TComponent* owner = timer.Owner(); owner; owner = owner->Owner()) {
        if (auto* form = dynamic_cast<TCustomForm*>(owner)) return form;
        if (auto* control = dynamic_cast<TControl*>(owner)) {
            if (TCustomForm* form = FormOf(*control)) return form;
        }
    }
    return nullptr;
}

namespace {

// Runs a period of the timer on its form's window, under an id that no
// earlier period on that window had: a tick of an abandoned period that still
// waits in the queue matches none that runs.
bool Run(TimerNative& native, WindowNative& form) {
    const UINT_PTR id = form.lastTimerId + 1;
    form.periods.reserve(form.periods.size() + 1);
    if (!SetTimer(form.window.get(), id, native.timer->Interval(), nullptr)) return false;
    form.periods.push_back(&native);
    form.lastTimerId = id;
    CountHandle(HandleKind::Timer, +1);
    native.window = form.window.get();
    native.id = id;
    return true;
}

class Timer final : public ControlKind {
public:
    // A timer switched on while its form was being read runs from the
    // creation of the form's window.
    void Prepare(TComponent& component, bool) const override {
        auto* native = RecordAs<TimerNative>(component.Native.get());
        TCustomForm* form = native ? FormOfTimer(*native->timer) : nullptr;
        WindowNative* window = form ? NativeWindow(*form) : nullptr;
        if (!native || !native->waiting || !window) return;
        native->waiting = false;
        if (!Run(*native, *window)) throw EOutOfResources(L"Not enough timers available");
    }
};

} // namespace

TimerNative* RunningTimer(const TCustomForm& form, HWND hwnd, WPARAM id) {
    WindowNative* window = NativeWindow(form);
    if (!window || window->window.get() != hwnd) return nullptr;
    for (TimerNative* native : window->periods) {
        if (native->id == id) return native;
    }
    return nullptr;
}

bool DeliverTick(TCustomForm& form, HWND hwnd, WPARAM id) {
    if (id == 0) return false;
    TimerNative* native = RunningTimer(form, hwnd, id);
    if (!native) return false;
    native->timer->Tick();
    return true;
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
    // A timer ticks on the window of the form it belongs to, and nowhere else.
    TCustomForm* form = win32::FormOfTimer(timer);
    if (!form) {
        throw EInvalidOperation((timer.Name.empty() ? std::wstring(L"A timer") : L"Timer " + timer.Name) +
                                L" belongs to no form to tick on");
    }
    StopTimer(timer);
    win32::TimerNative& native = win32::NativeOf(timer);
    win32::WindowNative* window = win32::NativeWindow(*form);
    if (!window || !window->window) {
        native.waiting = true;
        return true;
    }
    return win32::Run(native, *window);
}

void vcl::platform::StopTimer(TTimer& timer) {
    auto* native = win32::RecordAs<win32::TimerNative>(timer.Native.get());
    if (!native) return;
    native->waiting = false;
    if (native->id == 0) return;
    // Gone with its window, should that have gone first.
    KillTimer(native->window, native->id);
    if (auto* form = win32::RecordAs<win32::WindowNative>(win32::RecordOf(native->window))) {
        std::erase(form->periods, native);
    }
    win32::CountHandle(win32::HandleKind::Timer, -1);
    // A tick of this period that already waits in the queue is ignored when it
    // arrives: its id is no longer the running one.
    native->id = 0;
    native->window = nullptr;
}
