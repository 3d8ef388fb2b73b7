// Looks at an installed Zembrik from inside Windows, for tests/release:
//
//   release_probe.exe [INSTALLER]
//
// prints, one "name=value" line each (UTF-8):
//   local_app_data, programs   the user's folders, as the shell knows them
//   link.target, link.arguments, link.icon, link.icon_index, link.directory
//                              the Start menu's Zembrik.lnk, read through the
//                              shell's link interface (IShellLinkW)
// and with INSTALLER, runs the installed program while the installer runs:
//   program.window             the title of the program's window, once shown
//   locked_install.exit        the exit code of "INSTALLER /S" meanwhile
//   program.exit               the program's exit code after a close request
// A line "error=..." says what could not be done; the exit code is then 1.
#include "Driver.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

int failures = 0;

void Print(const char* name, const std::wstring& value) {
    std::printf("%s=%s\n", name, Utf8(value).c_str());
    std::fflush(stdout);
}

void Fail(const std::string& what) {
    std::printf("error=%s\n", what.c_str());
    std::fflush(stdout);
    ++failures;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) result = path;
    CoTaskMemFree(path);
    return result;
}

void ReadLink(const std::wstring& file) {
    IShellLinkW* link = nullptr;
    IPersistFile* persist = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        Fail("no shell link object");
        return;
    }
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
        wchar_t text[MAX_PATH * 2] = L"";
        int index = -1;
        link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
        Print("link.target", text);
        text[0] = 0;
        link->GetArguments(text, MAX_PATH * 2);
        Print("link.arguments", text);
        text[0] = 0;
        link->GetIconLocation(text, MAX_PATH * 2, &index);
        Print("link.icon", text);
        Print("link.icon_index", std::to_wstring(index));
        text[0] = 0;
        link->GetWorkingDirectory(text, MAX_PATH * 2);
        Print("link.directory", text);
    } else {
        Fail("cannot load " + Utf8(file));
    }
    if (persist) persist->Release();
    link->Release();
}

long RunSilently(const std::wstring& installer) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring commandLine = L"\"" + installer + L"\" /S";
    if (!CreateProcessW(installer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        Fail("cannot start the installer: error " + std::to_string(GetLastError()));
        return -1;
    }
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, 180000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else Fail("the installer did not end within 180 s");
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<long>(code);
}

void RunInstalled(const std::wstring& exe, const std::wstring& installer) {
    e2e::Program program(exe);
    if (!program.Window()) {
        Fail("the installed program showed no window: " + program.Problem());
        return;
    }
    Print("program.window", e2e::WindowText(program.Window()));
    Print("locked_install.exit", std::to_wstring(RunSilently(installer)));
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    Print("program.exit", std::to_wstring(program.WaitForExit(std::chrono::seconds(30))));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        Fail("COM did not start");
        return 1;
    }
    std::wstring local = KnownFolder(FOLDERID_LocalAppData);
    std::wstring programs = KnownFolder(FOLDERID_Programs);
    Print("local_app_data", local);
    Print("programs", programs);
    ReadLink(programs + L"\\Zembrik.lnk");
    if (argc > 1) RunInstalled(local + L"\\Programs\\Zembrik\\Zembrik.exe", argv[1]);
    CoUninitialize();
    return failures ? 1 : 0;
}
