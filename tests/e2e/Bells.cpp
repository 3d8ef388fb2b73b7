// The runner starts a small X client beside the display that appends one line
// per bell to a file, and names that file (a Unix path) in ZEMBRIK_BELL_LOG.
// Wine shows the Unix file system as drive Z:, so the driver reads it there.
#include "Bells.h"

#include <windows.h>

#include <string>

namespace e2e {

int BellCount() {
    wchar_t unixPath[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"ZEMBRIK_BELL_LOG", unixPath, MAX_PATH)) return -1;
    std::wstring path = L"Z:";
    path += unixPath;
    for (auto& c : path) {
        if (c == L'/') c = L'\\';
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    int lines = 0;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        for (DWORD i = 0; i < got; ++i) lines += buffer[i] == '\n';
    }
    CloseHandle(file);
    return lines;
}

} // namespace e2e
