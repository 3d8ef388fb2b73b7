// Test builds only: what the program tells a test about itself, and the
// failures a test can provoke.
#ifdef ZEMBRIK_TEST_HOOKS
#include <windows.h>

#include "../Forms.h"
#include "../Platform.h"
#include "Native.h"

namespace vcl::win32 {
namespace {

long liveHandles[3] = {};
long faults = 0;

LONG CALLBACK CountAccessViolation(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) ++faults;
    return EXCEPTION_CONTINUE_SEARCH;
}

// Posts ticks of an abandoned period to the window of each running timer of
// the form, as ticks that were already queued when their period was abandoned
// would arrive: the latest period before the running one that no timer of the
// form runs now (every id up to the form's last ran a period on its window).
// Returns how many it posted.
LRESULT PostStaleTicks(TCustomForm& form, WPARAM count) {
    LRESULT posted = 0;
    for (TComponent* c : form.Components()) {
        auto* native = RecordAs<TimerNative>(c->Native.get());
        if (!native || native->id == 0) continue;
        UINT_PTR stale = native->id - 1;
        while (stale > 0 && RunningTimer(form, native->window, stale)) --stale;
        if (stale == 0) continue;
        for (WPARAM i = 0; i < count && i < 10; ++i) {
            if (PostMessageW(native->window, WM_TIMER, stale, 0)) ++posted;
        }
    }
    return posted;
}

// Deletes the form's component whose name the global atom holds, as a program
// that changes its window while it runs would. Returns 1 when it found one.
LRESULT DeleteNamedComponent(TCustomForm& form, WPARAM atom) {
    wchar_t name[64] = {};
    if (!GlobalGetAtomNameW(static_cast<ATOM>(atom), name, 64)) return 0;
    for (TComponent* c : form.Components()) {
        if (c->Name == name) {
            delete c;
            return 1;
        }
    }
    return 0;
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

bool AnswerTestQuery(TCustomForm& form, UINT msg, WPARAM wp, LRESULT& result) {
    // A form tells its caller how many handles of a kind the layer holds:
    // wParam 0 GDI objects, 1 windows, 2 running timers; 3 how many access
    // violations the process has met; 4 whether the accessibility library is
    // loaded; 5 how the system's libraries are found: 1 by the system's
    // search flags, 2 by their full paths (the system lacks the flags, or the
    // environment's ZEMBRIK_TEST_WITHOUT_KB2533623 says to act as if).
    static const UINT liveHandlesQuery = RegisterWindowMessageW(L"Zembrik.LiveHandles");
    // And it posts wParam ticks of an abandoned period on request.
    static const UINT staleTicksRequest = RegisterWindowMessageW(L"Zembrik.StaleTicks");
    // And it cuts its readers off, as its window's destruction does.
    static const UINT disconnectRequest = RegisterWindowMessageW(L"Zembrik.DisconnectReaders");
    // And it deletes a component, named by a global atom, while the window
    // lives (the program's own code never touches the ones a test deletes:
    // the header's credit line and picture, the footer and its buttons).
    static const UINT deleteRequest = RegisterWindowMessageW(L"Zembrik.DeleteComponent");
    // And it stops taking messages for wParam milliseconds (at most 5 s), so
    // that what a test sends meanwhile waits in its queue together.
    static const UINT stallRequest = RegisterWindowMessageW(L"Zembrik.Stall");
    if (msg == liveHandlesQuery && wp <= 2) result = LiveHandles(static_cast<HandleKind>(wp));
    else if (msg == liveHandlesQuery && wp == 3) result = Faults();
    else if (msg == liveHandlesQuery && wp == 4) result = GetModuleHandleW(L"oleacc.dll") != nullptr;
    else if (msg == liveHandlesQuery && wp == 5) result = SystemHasSearchFlags() ? 1 : 2;
    else if (msg == staleTicksRequest) result = PostStaleTicks(form, wp);
    else if (msg == disconnectRequest) {
        NativeWindow(form)->accessible.Disconnect();
        result = 1;
    } else if (msg == deleteRequest) result = DeleteNamedComponent(form, wp);
    else if (msg == stallRequest) {
        Sleep(static_cast<DWORD>(wp < 5000 ? wp : 5000));
        result = 1;
    }
    else return false;
    return true;
}

} // namespace vcl::win32
#endif
