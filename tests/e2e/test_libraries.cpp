// Where the program's libraries come from. Windows 7 SP1 without update
// KB2533623 has neither SetDefaultDllDirectories nor LoadLibraryEx's search
// flags; Wine has both whatever Windows it reports, so the test build is told
// to act as such a system (ZEMBRIK_TEST_WITHOUT_KB2533623) and must start,
// count and close as always, with the libraries it loads itself taken from
// the system directory by their full paths, never from its own folder.
#include <gtest/gtest.h>

#include "Driver.h"
#include "Expected.h"

#include <oleacc.h>
#include <psapi.h>

#include <algorithm>
#include <cwctype>
#include <ostream>
#include <optional>

using namespace e2e;

namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The directory (in lower case, without the last backslash) the process
// loaded a module of this name from, or nothing when it has none loaded.
std::optional<std::wstring> ModuleDirectory(DWORD pid, const std::wstring& name) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return std::nullopt;
    std::optional<std::wstring> directory;
    HMODULE modules[512] = {};
    DWORD bytes = 0;
    if (EnumProcessModulesEx(process, modules, sizeof modules, &bytes, LIST_MODULES_ALL)) {
        const DWORD count = std::min<DWORD>(bytes / sizeof(HMODULE), 512);
        for (DWORD i = 0; i < count && !directory; ++i) {
            wchar_t path[MAX_PATH] = {};
            if (!GetModuleFileNameExW(process, modules[i], path, MAX_PATH)) continue;
            const std::wstring lower = Lower(path);
            const auto slash = lower.find_last_of(L'\\');
            if (slash != std::wstring::npos && lower.substr(slash + 1) == name) directory = lower.substr(0, slash);
        }
    }
    CloseHandle(process);
    return directory;
}

// The system directories: the one of the driver's own architecture, and the
// 32-bit one of a 64-bit system, where a 32-bit program's system libraries
// come from.
bool IsSystemDirectory(const std::wstring& directory) {
    wchar_t path[MAX_PATH] = {};
    if (GetSystemDirectoryW(path, MAX_PATH) && Lower(path) == directory) return true;
    return GetSystemWow64DirectoryW(path, MAX_PATH) && Lower(path) == directory;
}

// Sets an environment variable of the driver, which the programs it starts
// inherit, for as long as it lives.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
        if (value) SetEnvironmentVariableW(name_, value);
    }
    ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name_;
};

struct SystemKind {
    const char* what;
    const wchar_t* hook; // the value of ZEMBRIK_TEST_WITHOUT_KB2533623, or none
    long search;         // the test build's answer: 1 by the search flags, 2 by full paths
};
void PrintTo(const SystemKind& kind, std::ostream* out) {
    *out << kind.what;
}

// Two of the libraries the program loads itself: the theme library, loaded
// when the window is made, and the accessibility library, when the first
// reader asks.
const wchar_t* const kLibraries[] = {L"uxtheme.dll", L"oleacc.dll"};
// The one planted beside the program. A planted theme library would be taken
// before the program runs: Wine's common controls, which the exe imports,
// import the theme library, and the loader looks for it in the exe's folder
// first.
const wchar_t* const kPlanted = L"oleacc.dll";

class Libraries : public ::testing::TestWithParam<SystemKind> {};

TEST_P(Libraries, TheProgramStartsCountsClosesAndTakesItsLibrariesFromTheSystemDirectory) {
    const SystemKind& kind = GetParam();
    // A copy of the test build with a library of the name of one it loads
    // itself lying beside it, as a planted library would: the folder of the
    // exe is the first place that a search by name looks in.
    const ScratchDir dir;
    const std::wstring exe = dir / L"Zembrik_probe.exe";
    ASSERT_TRUE(CopyFileW(ProbeBuild().c_str(), exe.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((ProgramDirectory() + L"e2e_planted.dll").c_str(), (dir / kPlanted).c_str(), FALSE));
    std::optional<Program> started;
    {
        const ScopedVariable hook(L"ZEMBRIK_TEST_WITHOUT_KB2533623", kind.hook);
        started.emplace(exe);
    }
    Program& program = *started;
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    EXPECT_EQ(AskProbe(program, L"Zembrik.LiveHandles", 5), kind.search)
        << "how the system libraries are found (1 by the search flags, 2 by their full paths)";

    // A reader asks.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    IAccessible* root = nullptr;
    EXPECT_EQ(AccessibleObjectFromWindow(program.Window(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&root)),
              S_OK);
    if (root) root->Release();
    CoUninitialize();
    for (const wchar_t* library : kLibraries) {
        const auto directory = ModuleDirectory(program.ProcessId(), library);
        ASSERT_TRUE(directory) << library << " is not loaded";
        EXPECT_TRUE(IsSystemDirectory(*directory)) << library << " came from " << *directory;
    }

    const TimeDisplay display(program, ExpectedLayout::ForThisPrefix());
    ClickCenter(program.Button(L"Start"));
    EXPECT_TRUE(display.WaitFor(L"0:59", 5s)) << display.Read();
    ClickCenter(program.Button(L"Close"));
    EXPECT_EQ(program.WaitForExit(10s), 0);
}

INSTANTIATE_TEST_SUITE_P(Systems, Libraries,
                         ::testing::Values(SystemKind{"WithTheSearchFunction", nullptr, 1},
                                           SystemKind{"WithoutIt_Windows7WithoutKB2533623", L"1", 2}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
