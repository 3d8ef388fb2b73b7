// e2e_form_state.exe FILE
// The layer's own state for each form, seen from inside a process of the
// program's own build: the test build of the layer (which counts the handles
// it holds) makes two forms of its own on the display and checks that what a
// form paints with and what its timers tick on belongs to that form and goes
// with it; the program, with its one window, could not show it. Writes one
// line per failed check to FILE; exit code 0 when every check held, 1 when
// one failed, 3 when FILE cannot be written.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "vcl/Forms.h"
#include "vcl/Panel.h"
#include "vcl/Timer.h"
#include "vcl/win32/Native.h"

using vcl::win32::HandleKind;
using vcl::win32::LiveHandles;
using vcl::win32::NativeWindow;

namespace {

std::FILE* report = nullptr;
int failures = 0;

void Check(bool held, const char* what) {
    if (held) return;
    ++failures;
    std::fprintf(report, "%s\n", what);
}

// A form shown on the display and painted once, at (x, 0).
std::unique_ptr<TCustomForm> PaintedForm(int x) {
    auto form = std::make_unique<TCustomForm>(nullptr);
    form->Position = TPosition::poDesigned;
    form->SetBounds({x, 0, x + 200, 120});
    form->SetClientSize(200, 120);
    form->Loaded();
    vcl::platform::CreateFormWindow(*form, false);
    HWND hwnd = NativeWindow(*form)->window.get();
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
    return form;
}

// Delivers what waits in the queue, for about ms milliseconds.
void Pump(DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(5);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// A timer of the given interval, switched on, that counts its ticks.
TTimer* CountingTimer(TComponent* owner, unsigned interval, int& ticks) {
    auto* timer = new TTimer(owner);
    timer->Loaded();
    timer->SetEnabled(false);
    timer->SetInterval(interval);
    timer->OnTimer = [&ticks](TObject*) { ++ticks; };
    timer->SetEnabled(true);
    return timer;
}

bool HasBuffer(const TCustomForm& form) {
    const vcl::win32::BackBuffer& buffer = NativeWindow(form)->buffer;
    return buffer.dc && buffer.bitmap;
}

void EachFormPaintsThroughItsOwnBufferWhichGoesWithIt() {
    const long gdiBefore = LiveHandles(HandleKind::Gdi);
    auto first = PaintedForm(0);
    Check(HasBuffer(*first), "the first form's paint made it no buffer of its own");
    const long gdiOfFirst = LiveHandles(HandleKind::Gdi) - gdiBefore;
    auto second = PaintedForm(300);
    Check(HasBuffer(*second), "the second form's paint made it no buffer of its own");
    Check(NativeWindow(*first)->buffer.dc.get() != NativeWindow(*second)->buffer.dc.get(),
          "two forms paint through one buffer");
    // The first form goes: its objects, the buffer among them, go with it,
    // and the second still paints through its own.
    const long gdiWithBoth = LiveHandles(HandleKind::Gdi);
    first.reset();
    Check(LiveHandles(HandleKind::Gdi) == gdiWithBoth - gdiOfFirst, "the first form left GDI objects behind");
    HWND hwnd = NativeWindow(*second)->window.get();
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    Check(HasBuffer(*second), "the second form lost its buffer when the first went");
    second.reset();
    Check(LiveHandles(HandleKind::Gdi) == gdiBefore, "the second form left GDI objects behind");
}

void ATimerOwnedByAControlTicksOnItsForm() {
    auto form = PaintedForm(0);
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->Loaded();
    int ticks = 0;
    try {
        CountingTimer(panel, 20, ticks);
        Pump(500);
        Check(ticks > 0, "a timer owned by a panel of the form never ticked");
    } catch (const Exception&) {
        Check(false, "a timer owned by a panel of the form did not start");
    }
    // One that belongs to no form at all says so, and is no shortage.
    TComponent loose(nullptr);
    int looseTicks = 0;
    try {
        CountingTimer(&loose, 20, looseTicks);
        Check(false, "a timer of no form started");
    } catch (const EOutOfResources&) {
        Check(false, "a timer of no form was refused as a shortage");
    } catch (const Exception& e) {
        Check(e.Message().find(L"no form") != std::wstring::npos, "a timer of no form was refused without saying so");
    }
}

void StaleTicksNameNoRunningPeriod() {
    auto form = PaintedForm(0);
    // Two timers of one form, each running a period that will not end meanwhile.
    int firstTicks = 0, secondTicks = 0;
    TTimer* first = CountingTimer(form.get(), 60000, firstTicks);
    CountingTimer(form.get(), 60000, secondTicks);
    const UINT staleTicks = RegisterWindowMessageW(L"Zembrik.StaleTicks");
    HWND hwnd = NativeWindow(*form)->window.get();
    // Each runs the first period it had: none was abandoned, so none is stale.
    Check(SendMessageW(hwnd, staleTicks, 3, 0) == 0, "stale ticks were posted where no period was abandoned");
    Pump(200);
    // The first timer starts again: its first period is abandoned and stale
    // for both, while the period just before its new one is the second's.
    first->SetEnabled(false);
    first->SetEnabled(true);
    Check(SendMessageW(hwnd, staleTicks, 3, 0) == 6, "the abandoned period's ticks were not posted for both timers");
    Pump(200);
    Check(firstTicks == 0, "a stale tick named the first timer's running period");
    Check(secondTicks == 0, "a stale tick named the second timer's running period");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    report = _wfopen(argv[1], L"w");
    if (!report) return 3;
    EachFormPaintsThroughItsOwnBufferWhichGoesWithIt();
    ATimerOwnedByAControlTicksOnItsForm();
    StaleTicksNameNoRunningPeriod();
    if (std::fclose(report) != 0) return 3;
    return failures == 0 ? 0 : 1;
}
