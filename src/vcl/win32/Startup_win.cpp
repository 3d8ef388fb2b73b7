// The process's settings at start-up, and the error boxes.
#include <windows.h>

#include <commctrl.h>

#include "../Forms.h"
#include "../Platform.h"
#include "Native.h"

void vcl::platform::PrepareProcess() {
    // A corrupted heap ends the process instead of going on. The system does
    // this by itself only for 64-bit processes and for 32-bit programs whose
    // header names a later subsystem version than this one's.
    HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);
    // Libraries from the system directory only where the system can limit the
    // search so, else at least not from the current directory.
    win32::LimitLibrarySearch();
#ifdef ZEMBRIK_TEST_HOOKS
    win32::CountFaults();
#endif
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
}

void vcl::platform::ShowErrorBox(const TCustomForm* owner, const std::wstring& text, const std::wstring& caption) {
    ShowFixedErrorBox(owner, text.c_str(), caption.c_str());
}

void vcl::platform::ShowFixedErrorBox(const TCustomForm* owner, const wchar_t* text, const wchar_t* caption) noexcept {
    HWND window = owner ? win32::WindowOf(*owner) : nullptr;
    if (window && !IsWindowVisible(window)) window = nullptr;
    MessageBoxW(window, text, caption, MB_OK | MB_ICONERROR);
}

void vcl::platform::ShowStartupErrorBox(const std::wstring& text) {
    MessageBoxW(nullptr, text.c_str(), L"Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

std::wstring vcl::platform::ModuleNameAt(const void* address) {
    HMODULE module = nullptr;
    if (!address || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        static_cast<LPCWSTR>(address), &module)) {
        module = GetModuleHandleW(nullptr);
    }
    const std::wstring path = win32::ModulePath(module, MAX_PATH);
    return path.substr(path.find_last_of(L"\\/") + 1);
}
