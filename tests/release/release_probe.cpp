// Looks at an installed Zembrik from inside Windows, for tests/release:
//
//   release_probe.exe [INSTALLER]
//   release_probe.exe wizard INSTALLER
//   release_probe.exe uninstall [cancel]
//   release_probe.exe uninstall-running
//   release_probe.exe entry-uninstall
//   release_probe.exe machine [MSIEXEC ARGUMENTS...]
//   release_probe.exe msiexec MSIEXEC ARGUMENTS...
//   release_probe.exe notice INSTALLER
//   release_probe.exe notice-cancel INSTALLER
//
// prints, one "name=value" line each (UTF-8):
//   local_app_data, programs   the user's folders, as the shell knows them
//   temp                       the user's temporary folder
//   link.target, link.arguments, link.icon, link.icon_index, link.directory,
//   link.description           the Start menu's Zembrik.lnk, read through the
//                              shell's link interface (IShellLinkW)
// and with INSTALLER, runs the installed program while the installer runs:
//   program.window             the title of the program's window, once shown
//   locked_install.exit        the exit code of "INSTALLER /S" meanwhile
//   running_box                the box the installer shows meanwhile when not
//                              silent (its texts as below), then Cancel
//   running_box.exit           the installer's exit code after that Cancel
//   program.exit               the program's exit code after a close request
// "wizard" goes through the installer's pages as a user does (Install on the
// first, the "Run" box cleared and Finish on the last), "uninstall" through
// the uninstaller's (Uninstall, then Close), started by the uninstall entry's
// UninstallString as Windows' settings start it, and print each page they
// stop on ("uninstall cancel" cancels it on its first page):
//   page=NAME                  welcome, finish; confirm, uninstalled
//   text=CLASS|ID|TEXT         each visible window of the wizard that has a
//                              text, the frame's title first (line breaks as \n)
//   wizard.exit, uninstall.exit  the installer's, the uninstaller's exit code
// "uninstall-running" runs the installed program and meanwhile the entry's
// UninstallString, and prints the box that the uninstaller shows
// (page=uninstall_running_box, its texts as above) before it is cancelled,
// uninstall_running_box.exit (the exit code after that Cancel), then runs the
// entry's QuietUninstallString (locked_uninstall.exit), then program.exit.
// "entry-uninstall" runs the entry's QuietUninstallString as IT or winget
// does, and the moment it ends prints
//   entry_uninstall.exit       its exit code
//   entry_uninstall.folder     present or gone: the entry's InstallLocation
//   entry_uninstall.entry      present or gone: the entry itself
// "machine" looks at the per-machine install instead: it prints
//   program_files_x86, common_programs, programs   the shell's folders
//   link.where                 common or user: the Start menu that holds the
//                              Zembrik.lnk read (the common one first)
//   link.*                     as above
// and with arguments runs the installed program from the 32-bit Program Files
// while "msiexec ARGUMENTS" runs (program.window, locked_msiexec.exit,
// program.exit). "msiexec" runs msiexec alone and prints msiexec.exit: its
// exit code whole (a Linux exit status, as wine hands it on, keeps only the
// low byte: 1603 would read 67). "notice" starts the per-user installer where
// the per-machine install exists: it prints the box the installer shows
// first (page=machine_box), presses OK, prints the welcome page that follows
// and cancels it (notice.exit, the installer's exit code); "notice-cancel"
// prints the box and presses its Cancel (notice.exit).
// A line "error=..." says what could not be done; the exit code is then 1.
#include "Driver.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
        text[0] = 0;
        link->GetDescription(text, MAX_PATH * 2);
        Print("link.description", text);
    } else {
        Fail("cannot load " + Utf8(file));
    }
    if (persist) persist->Release();
    link->Release();
}

bool Start(const std::wstring& exe, const std::wstring& switches, PROCESS_INFORMATION& pi) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring commandLine = L"\"" + exe + L"\"" + (switches.empty() ? L"" : L" " + switches);
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        Fail("cannot start " + Utf8(exe) + ": error " + std::to_string(GetLastError()));
        return false;
    }
    return true;
}

const wchar_t kEntry[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zembrik";

// A string of the user's uninstall entry; empty where there is none.
std::wstring EntryValue(const wchar_t* name) {
    wchar_t text[2048] = L"";
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, kEntry, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return {};
    return text;
}

// Starts a command line as the shell's settings and deployment tools start
// an uninstall entry's: the whole line, its program first.
bool StartCommand(const std::wstring& command, PROCESS_INFORMATION& pi) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring line = command;
    if (command.empty() || !CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        Fail("cannot start \"" + Utf8(command) + "\": error " + std::to_string(GetLastError()));
        return false;
    }
    return true;
}

long Finish(PROCESS_INFORMATION& pi, const char* what) {
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, 180000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else Fail(std::string(what) + " did not end within 180 s");
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<long>(code);
}

long RunSilently(const std::wstring& installer) {
    PROCESS_INFORMATION pi{};
    if (!Start(installer, L"/S", pi)) return -1;
    return Finish(pi, "the installer");
}

// The installer's windows are dialogs (#32770): the wizard's frame holds its
// buttons and the page, itself a dialog holding the page's texts; a message
// box is one too. Found by process where it is known, else as windows of any
// other process.
struct DialogSearch {
    DWORD pid = 0;
    HWND found = nullptr;
    DWORD except = 0;
};

BOOL CALLBACK NoteDialog(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<DialogSearch*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    bool wanted = s->pid ? owner == s->pid : owner != GetCurrentProcessId() && owner != s->except;
    if (wanted && IsWindowVisible(hwnd) && e2e::ClassName(hwnd) == L"#32770") {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// pid 0: of any other process but except.
HWND FindDialog(DWORD pid, DWORD except = 0) {
    DialogSearch search{pid, nullptr, except};
    EnumWindows(NoteDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK NoteChild(HWND hwnd, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
    return TRUE;
}

std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> out;
    EnumChildWindows(parent, NoteChild, reinterpret_cast<LPARAM>(&out));
    return out;
}

bool Visible(HWND hwnd) { return IsWindowVisible(hwnd) != FALSE; }

// The visible check box of a page, such as the finish page's "Run" box.
HWND CheckBox(HWND frame) {
    for (HWND child : Descendants(frame)) {
        LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK;
        if (Visible(child) && e2e::ClassName(child) == L"Button" &&
            (style == BS_AUTOCHECKBOX || style == BS_CHECKBOX))
            return child;
    }
    return nullptr;
}

void PrintPage(const char* name, HWND frame) {
    // Let the page fill in its texts.
    e2e::Pause(std::chrono::milliseconds(500));
    Print("page", std::wstring(name, name + std::strlen(name)));
    std::vector<HWND> windows{frame};
    for (HWND child : Descendants(frame)) windows.push_back(child);
    for (HWND hwnd : windows) {
        std::wstring text = e2e::WindowText(hwnd);
        if (!Visible(hwnd) || text.empty()) continue;
        std::wstring line = e2e::ClassName(hwnd) + L"|" + std::to_wstring(GetDlgCtrlID(hwnd)) + L"|";
        for (wchar_t c : text) {
            if (c == L'\r') continue;
            if (c == L'\n') line += L"\\n";
            else line += c;
        }
        Print("text", line);
    }
}

// Presses a button of the frame as a click would (the identifiers of NSIS's
// frame: 1 the next, install, finish or close button, 2 cancel, 3 back).
void Press(HWND frame, int id) {
    PostMessageW(frame, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(frame, id)));
}

bool WaitForDialog(DWORD pid, HWND& frame, const char* what) {
    if (e2e::WaitFor([&] { return (frame = FindDialog(pid)) != nullptr; }, std::chrono::seconds(120))) return true;
    Fail(std::string("no window of ") + what + " within 120 s");
    return false;
}

int Wizard(const std::wstring& installer) {
    PROCESS_INFORMATION pi{};
    if (!Start(installer, L"", pi)) return 1;
    HWND frame = nullptr;
    if (WaitForDialog(pi.dwProcessId, frame, "the installer")) {
        PrintPage("welcome", frame);
        Press(frame, IDOK);
        HWND run = nullptr;
        if (e2e::WaitFor([&] { return (run = CheckBox(frame)) != nullptr; }, std::chrono::seconds(120))) {
            PrintPage("finish", frame);
            // Cleared, so that Finish starts nothing.
            SendMessageW(run, BM_SETCHECK, BST_UNCHECKED, 0);
            Press(frame, IDOK);
        } else {
            Fail("the installer showed no finish page with its \"Run\" box within 120 s");
            Press(frame, IDCANCEL);
        }
    }
    Print("wizard.exit", std::to_wstring(Finish(pi, "the installer")));
    return failures ? 1 : 0;
}

int Uninstall(bool cancel) {
    PROCESS_INFORMATION pi{};
    if (!StartCommand(EntryValue(L"UninstallString"), pi)) return 1;
    HWND frame = nullptr;
    // Found as a window of any other process: an uninstaller started without
    // _?= runs on in a copy of itself.
    if (!WaitForDialog(0, frame, "the uninstaller")) {
        TerminateProcess(pi.hProcess, 1);
        Finish(pi, "the uninstaller");
        return 1;
    }
    HWND next = GetDlgItem(frame, IDOK);
    e2e::WaitFor([&] { return IsWindowEnabled(next) != FALSE; }, std::chrono::seconds(30));
    PrintPage("confirm", frame);
    if (cancel) {
        Press(frame, IDCANCEL);
        Print("uninstall.exit", std::to_wstring(Finish(pi, "the uninstaller")));
        return failures ? 1 : 0;
    }
    std::wstring label = e2e::WindowText(next);
    Press(frame, IDOK);
    // Done when the progress page shows and its button, disabled while the
    // files go and enabled again after, says Close.
    auto progress = [&] {
        for (HWND child : Descendants(frame))
            if (Visible(child) && e2e::ClassName(child) == L"msctls_progress32") return true;
        return false;
    };
    if (e2e::WaitFor([&] { return progress() && IsWindowEnabled(next) && e2e::WindowText(next) != label; },
                     std::chrono::seconds(120))) {
        PrintPage("uninstalled", frame);
        Press(frame, IDOK);
    } else {
        Fail("the uninstaller did not finish within 120 s");
    }
    if (!e2e::WaitFor([&] { return !IsWindow(frame); }, std::chrono::seconds(60))) Fail("the uninstaller stayed open");
    Print("uninstall.exit", std::to_wstring(Finish(pi, "the uninstaller")));
    return failures ? 1 : 0;
}

// The entry's QuietUninstallString, and what is left the moment it ends.
int EntryUninstall() {
    std::wstring folder = EntryValue(L"InstallLocation");
    PROCESS_INFORMATION pi{};
    if (folder.empty()) Fail("the entry gives no InstallLocation");
    if (folder.empty() || !StartCommand(EntryValue(L"QuietUninstallString"), pi)) return 1;
    long code = Finish(pi, "the uninstaller");
    bool folderLeft = GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
    HKEY key = nullptr;
    bool entryLeft = RegOpenKeyExW(HKEY_CURRENT_USER, kEntry, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    Print("entry_uninstall.exit", std::to_wstring(code));
    Print("entry_uninstall.folder", folderLeft ? L"present" : L"gone");
    Print("entry_uninstall.entry", entryLeft ? L"present" : L"gone");
    return failures ? 1 : 0;
}

void RunInstalled(const std::wstring& exe, const std::wstring& installer) {
    e2e::Program program(exe);
    if (!program.Window()) {
        Fail("the installed program showed no window: " + program.Problem());
        return;
    }
    Print("program.window", e2e::WindowText(program.Window()));
    Print("locked_install.exit", std::to_wstring(RunSilently(installer)));
    PROCESS_INFORMATION pi{};
    if (Start(installer, L"", pi)) {
        HWND box = nullptr;
        if (WaitForDialog(pi.dwProcessId, box, "the installer")) {
            PrintPage("running_box", box);
            Press(box, IDCANCEL);
        }
        Print("running_box.exit", std::to_wstring(Finish(pi, "the installer")));
    }
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    Print("program.exit", std::to_wstring(program.WaitForExit(std::chrono::seconds(30))));
}

// The installed uninstaller started while the installed program runs: it
// shows the running-program box, which is cancelled; silent, it refuses.
int UninstallWhileRunning(const std::wstring& folder) {
    e2e::Program program(folder + L"\\Zembrik.exe");
    if (!program.Window()) {
        Fail("the installed program showed no window: " + program.Problem());
        return 1;
    }
    DWORD programPid = 0;
    GetWindowThreadProcessId(program.Window(), &programPid);
    PROCESS_INFORMATION pi{};
    if (StartCommand(EntryValue(L"UninstallString"), pi)) {
        HWND box = nullptr;
        if (e2e::WaitFor([&] { return (box = FindDialog(0, programPid)) != nullptr; }, std::chrono::seconds(120))) {
            PrintPage("uninstall_running_box", box);
            Press(box, IDCANCEL);
            if (!e2e::WaitFor([&] { return !IsWindow(box); }, std::chrono::seconds(60)))
                Fail("the uninstaller's running-program box stayed open after Cancel");
        } else {
            Fail("no running-program box of the uninstaller within 120 s");
            TerminateProcess(pi.hProcess, 1);
        }
        Print("uninstall_running_box.exit", std::to_wstring(Finish(pi, "the uninstaller")));
    }
    if (StartCommand(EntryValue(L"QuietUninstallString"), pi))
        Print("locked_uninstall.exit", std::to_wstring(Finish(pi, "the silent uninstaller")));
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    Print("program.exit", std::to_wstring(program.WaitForExit(std::chrono::seconds(30))));
    return failures ? 1 : 0;
}

int Notice(const std::wstring& installer, bool cancel) {
    PROCESS_INFORMATION pi{};
    if (!Start(installer, L"", pi)) return 1;
    HWND box = nullptr;
    if (WaitForDialog(pi.dwProcessId, box, "the installer")) {
        PrintPage("machine_box", box);
        Press(box, cancel ? IDCANCEL : IDOK);
        // An installer that goes on after Cancel would wait on its wizard.
        if (cancel && WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
            Fail("the installer went on after its box was cancelled");
            TerminateProcess(pi.hProcess, 99);
        }
    }
    if (box && !cancel) {
        HWND frame = nullptr;
        if (e2e::WaitFor([&] { return (frame = FindDialog(pi.dwProcessId)) != nullptr && frame != box; },
                         std::chrono::seconds(120))) {
            PrintPage("welcome", frame);
            Press(frame, IDCANCEL);
        } else {
            Fail("no welcome page after the box within 120 s");
            TerminateProcess(pi.hProcess, 1);
        }
    }
    Print("notice.exit", std::to_wstring(Finish(pi, "the installer")));
    CoUninitialize();
    return failures ? 1 : 0;
}

long Msiexec(int argc, wchar_t** argv) {
    wchar_t system[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring switches;
    for (int i = 2; i < argc; ++i) switches += (i > 2 ? L" " : L"") + std::wstring(argv[i]);
    PROCESS_INFORMATION pi{};
    if (!Start(std::wstring(system) + L"\\msiexec.exe", switches, pi)) return -1;
    return Finish(pi, "msiexec");
}

int Machine(int argc, wchar_t** argv) {
    std::wstring x86 = KnownFolder(FOLDERID_ProgramFilesX86);
    std::wstring common = KnownFolder(FOLDERID_CommonPrograms);
    std::wstring programs = KnownFolder(FOLDERID_Programs);
    Print("program_files_x86", x86);
    Print("common_programs", common);
    Print("programs", programs);
    bool inCommon = GetFileAttributesW((common + L"\\Zembrik.lnk").c_str()) != INVALID_FILE_ATTRIBUTES;
    Print("link.where", inCommon ? L"common" : L"user");
    ReadLink((inCommon ? common : programs) + L"\\Zembrik.lnk");
    if (argc > 2) {
        e2e::Program program(x86 + L"\\Zembrik\\Zembrik.exe");
        if (!program.Window()) {
            Fail("the installed program showed no window: " + program.Problem());
        } else {
            Print("program.window", e2e::WindowText(program.Window()));
            Print("locked_msiexec.exit", std::to_wstring(Msiexec(argc, argv)));
            PostMessageW(program.Window(), WM_CLOSE, 0, 0);
            Print("program.exit", std::to_wstring(program.WaitForExit(std::chrono::seconds(30))));
        }
    }
    CoUninitialize();
    return failures ? 1 : 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        Fail("COM did not start");
        return 1;
    }
    if (argc == 3 && std::wstring(argv[1]) == L"wizard") return Wizard(argv[2]);
    if (argc == 2 && std::wstring(argv[1]) == L"uninstall") return Uninstall(false);
    if (argc == 3 && std::wstring(argv[1]) == L"uninstall" && std::wstring(argv[2]) == L"cancel") return Uninstall(true);
    if (argc == 2 && std::wstring(argv[1]) == L"entry-uninstall") return EntryUninstall();
    if (argc == 2 && std::wstring(argv[1]) == L"uninstall-running")
        return UninstallWhileRunning(KnownFolder(FOLDERID_LocalAppData) + L"\\Programs\\Zembrik");
    if (argc >= 2 && std::wstring(argv[1]) == L"machine") return Machine(argc, argv);
    if (argc == 3 && std::wstring(argv[1]) == L"notice") return Notice(argv[2], false);
    if (argc == 3 && std::wstring(argv[1]) == L"notice-cancel") return Notice(argv[2], true);
    if (argc >= 3 && std::wstring(argv[1]) == L"msiexec") {
        Print("msiexec.exit", std::to_wstring(Msiexec(argc, argv)));
        return failures ? 1 : 0;
    }
    std::wstring local = KnownFolder(FOLDERID_LocalAppData);
    std::wstring programs = KnownFolder(FOLDERID_Programs);
    wchar_t temp[MAX_PATH + 1] = L"";
    GetTempPathW(MAX_PATH + 1, temp);
    Print("local_app_data", local);
    Print("programs", programs);
    Print("temp", temp);
    ReadLink(programs + L"\\Zembrik.lnk");
    if (argc > 1) RunInstalled(local + L"\\Programs\\Zembrik\\Zembrik.exe", argv[1]);
    CoUninitialize();
    return failures ? 1 : 0;
}
