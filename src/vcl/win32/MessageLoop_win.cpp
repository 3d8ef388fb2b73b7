// The main window's first showing and the message loop.
#include <windows.h>

#include "../Forms.h"
#include "../Platform.h"
#include "Native.h"

namespace vcl::win32 {
namespace {

// Shows the window normally, maximised, or minimised without activation, as
// the program's launcher asked.
void ShowAsRequested(HWND hwnd) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    GetStartupInfoW(&si);
    const bool requested = (si.dwFlags & STARTF_USESHOWWINDOW) != 0;
    const int request = requested ? si.wShowWindow : SW_SHOWDEFAULT;
    int show = SW_SHOWNORMAL;
    if (request == SW_SHOWMAXIMIZED) show = SW_SHOWMAXIMIZED;
    else if (request == SW_SHOWMINNOACTIVE) show = SW_SHOWMINNOACTIVE;
    ShowWindow(hwnd, show);
    // Windows ignores the argument of a program's first ShowWindow when its
    // launcher gave a show request, and shows the window as that request
    // says. Where the request is not the state chosen here (to hide, to
    // minimise with activation, to show without activation …), the second
    // call, whose argument is honoured, shows the chosen state; where the
    // first call was honoured, it changes nothing.
    if (requested && request != show) ShowWindow(hwnd, show);
}

} // namespace
} // namespace vcl::win32

void vcl::platform::ShowMainWindow(TCustomForm& form) {
    HWND hwnd = win32::WindowOf(form);
    if (!hwnd) return;
    // (Made where its Position puts it: Windows_win.cpp.)
    win32::ShowAsRequested(hwnd);
    UpdateWindow(hwnd);
}

void vcl::platform::RunMessageLoop(const std::function<void(std::exception_ptr)>& onError) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The keyboard handling runs handlers (Enter clicks a button), outside
        // any window procedure; what they raise is reported here. Dispatched
        // messages need no guard: the window procedures let nothing out.
        bool used = false;
        try {
            used = win32::IsDialogKey(msg);
        } catch (...) {
            onError(std::current_exception());
            continue;
        }
        if (used) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void vcl::platform::PostQuit(int exitCode) {
    PostQuitMessage(exitCode);
}

void vcl::platform::EndProcess(int exitCode) {
    ExitProcess(static_cast<UINT>(exitCode));
}
