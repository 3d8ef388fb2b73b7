// Where the process loads libraries from: the search limited first thing at
// start-up, and the system's libraries that the layer loads when first
// needed, taken from the system directory only.
//
// SetDefaultDllDirectories and the LOAD_LIBRARY_SEARCH_* flags of
// LoadLibraryEx came with Windows 8; Windows 7 has them only with update
// KB2533623. The function is therefore looked up, never imported (an import
// that the system lacks keeps the program from starting at all), and its
// presence answers for the flags as well, as the function's page says. Where
// it is missing, the documented fallback: the current directory leaves the
// search, and each system library is loaded by its full path in the system
// directory, its own dependencies looked for beside it first.
#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "Native.h"

namespace vcl::win32 {
namespace {

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

SetDefaultDllDirectoriesFn FindSetDefaultDllDirectories() noexcept {
#ifdef ZEMBRIK_TEST_HOOKS
    // The test build acts as Windows 7 without the update on request.
    if (GetEnvironmentVariableW(L"ZEMBRIK_TEST_WITHOUT_KB2533623", nullptr, 0) != 0) return nullptr;
#endif
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    return kernel32 ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                          reinterpret_cast<void*>(GetProcAddress(kernel32, "SetDefaultDllDirectories")))
                    : nullptr;
}

} // namespace

bool SystemHasSearchFlags() noexcept {
    static const bool has = FindSetDefaultDllDirectories() != nullptr;
    return has;
}

void LimitLibrarySearch() noexcept {
    const auto setDefault = FindSetDefaultDllDirectories();
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    SetDllDirectoryW(L"");
}

HMODULE LoadSystemLibrary(const wchar_t* name) noexcept {
    if (SystemHasSearchFlags()) return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    wchar_t path[MAX_PATH];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    const std::size_t length = std::wcslen(name);
    if (n == 0 || n + 1 + length >= MAX_PATH) return nullptr;
    path[n] = L'\\';
    std::copy_n(name, length + 1, path + n + 1);
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace vcl::win32
