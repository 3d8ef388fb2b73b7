// Whether visual styles are in use: a theme is active and applies to this
// program, and the program uses version 6 of the common controls.
#include <windows.h>

#include <shlwapi.h>

#include "Native.h"

namespace vcl::win32 {
namespace {

// Version 6 of the common controls is in use: the manifest's dependency on it
// took effect, so the activation context sends comctl32.dll to that assembly.
// The DLL's own version number is not enough: Wine's version 6 calls itself 5.81.
bool CommonControls6InUse() {
    ACTCTX_SECTION_KEYED_DATA redirection{};
    redirection.cbSize = sizeof redirection;
    if (FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll",
                                 &redirection)) {
        return true;
    }
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl) return false;
    using GetVersionFn = HRESULT(WINAPI*)(DLLVERSIONINFO*);
    const auto getVersion = reinterpret_cast<GetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(comctl, "DllGetVersion")));
    DLLVERSIONINFO info{};
    info.cbSize = sizeof info;
    return getVersion && SUCCEEDED(getVersion(&info)) && info.dwMajorVersion >= 6;
}

// Asks the theme library whether a theme is active and applies to this
// program. The library is loaded from the system directory only, when first
// needed, rather than imported: an imported one would be looked for beside the
// exe before any of the program's code could restrict the search.
bool ThemeApplies() {
    using QueryFn = BOOL(WINAPI*)();
    static const HMODULE uxtheme = LoadSystemLibrary(L"uxtheme.dll");
    if (!uxtheme) return false;
    const auto query = [](const char* name) {
        const auto fn = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(uxtheme, name)));
        return fn && fn();
    };
    return query("IsThemeActive") && query("IsAppThemed");
}

} // namespace

bool VisualStylesInUse() {
    return ThemeApplies() && CommonControls6InUse();
}

} // namespace vcl::win32
