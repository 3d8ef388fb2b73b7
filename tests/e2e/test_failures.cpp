// What the program shows when something fails: a start-up error, and a timer
// that the system refuses (provoked in the test build of the same sources,
// whose timers are refused while a file named "refuse-timers" lies beside it).
#include <gtest/gtest.h>

#include "Driver.h"
#include "Expected.h"
#include "Resources.h"

#include <tlhelp32.h>

#include <regex>
#include <vector>

using namespace e2e;

namespace {

// The process's main module: where it is loaded and how large it is.
bool MainModule(DWORD pid, std::uintptr_t& base, std::uintptr_t& size) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    const bool found = Module32FirstW(snapshot, &entry) != 0;
    if (found) {
        base = reinterpret_cast<std::uintptr_t>(entry.modBaseAddr);
        size = entry.modBaseSize;
    }
    CloseHandle(snapshot);
    return found;
}

TEST(Failures, WithoutItsWindowDescriptionTheProgramReportsAStartUpErrorAndExitsWithOne) {
    ScratchDir dir;
    const std::wstring exe = dir / L"Zembrik.exe";
    ASSERT_TRUE(CopyWithResource(ProgramDirectory() + L"Zembrik.exe", exe, RT_RCDATA, L"TFORM9", std::nullopt));
    {
        // Only the description is gone: the copy still has its manifest.
        HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(FindResourceW(image, L"TFORM9", RT_RCDATA), nullptr);
        EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST), nullptr);
        FreeLibrary(image);
    }

    Program program(exe, -1, false);
    const HWND box = WaitForMessageBox(program.ProcessId(), 15s);
    ASSERT_NE(box, nullptr) << "no error box";
    EXPECT_EQ(FindProcessWindow(program.ProcessId(), L"TForm9"), nullptr) << "a window was shown before the box";
    EXPECT_EQ(WindowText(box), L"Application Error");
    const std::wstring text = MessageBoxText(box);
    std::wsmatch match;
    EXPECT_TRUE(std::regex_match(text, match,
                                 std::wregex(L"Exception EResNotFound in module Zembrik\\.exe at ([0-9A-F]+)\\.\r?\n"
                                             L"Resource TForm9 not found\\.")))
        << testing::PrintToString(text);
    std::uintptr_t base = 0, size = 0;
    if (!match.empty() && MainModule(program.ProcessId(), base, size)) {
        const auto address = static_cast<std::uintptr_t>(std::stoull(match[1].str(), nullptr, 16));
        EXPECT_TRUE(address >= base && address < base + size) << "the address is not in the program's code";
    }
    EXPECT_TRUE(program.Running()) << "the process ended before the box was dismissed";
    DismissMessageBox(box);
    EXPECT_EQ(program.WaitForExit(10s), 1);
}

TEST(Failures, ARefusedTimerIsReportedAndTheProgramGoesOn) {
    RefusalCopy copy(L"Zembrik.exe");
    ASSERT_TRUE(copy.copied);
    Program program(copy.exe);
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    const TimeDisplay display(program, layout);
    const auto awaitBox = [&] {
        const HWND box = WaitForMessageBox(program.ProcessId(), 5s);
        EXPECT_NE(box, nullptr) << "no error box";
        if (!box) return;
        EXPECT_EQ(WindowText(box), L"Zembrik") << "the caption is the default title";
        EXPECT_EQ(MessageBoxText(box), L"Not enough timers available.");
        EXPECT_FALSE(IsWindowEnabled(program.Window())) << "the window takes input while the box is shown";
        DismissMessageBox(box);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }, 5s)) << "the box stayed";
        EXPECT_TRUE(IsWindowEnabled(program.Window()));
        // What the box covered is painted again before the display is read.
        EXPECT_TRUE(WaitFor([&] { return display.Read().front() != L'?'; }, 5s))
            << "the display was not painted again after the box: " << display.Read();
    };

    // Start is refused: the display stands still at what it showed.
    ASSERT_TRUE(Touch(copy.refuse));
    ClickCenter(program.Button(L"Start"));
    awaitBox();
    EXPECT_TRUE(display.Holds(L"1:00", 2s));

    // The next Start tries again, and with the timer granted the count runs.
    ASSERT_TRUE(DeleteFileW(copy.refuse.c_str()));
    ClickCenter(program.Button(L"Start"));
    ASSERT_TRUE(display.WaitFor(L"0:59", 5s)) << display.Read();

    // A tick whose next period is refused has shown its value, which then stands still.
    ASSERT_TRUE(Touch(copy.refuse));
    awaitBox();
    EXPECT_EQ(display.Read(), L"0:58");
    EXPECT_TRUE(display.Holds(L"0:58", 2500ms));

    ASSERT_TRUE(DeleteFileW(copy.refuse.c_str()));
    ClickCenter(program.Button(L"Close"));
    EXPECT_EQ(program.WaitForExit(10s), 0);
}

BOOL CALLBACK CountBox(HWND hwnd, LPARAM lp) {
    auto* found = reinterpret_cast<std::pair<DWORD, int>*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == found->first && IsWindowVisible(hwnd) && ClassName(hwnd) == L"#32770") ++found->second;
    return TRUE;
}

// How many message boxes the process shows.
int MessageBoxes(DWORD pid) {
    std::pair<DWORD, int> found{pid, 0};
    EnumWindows(CountBox, reinterpret_cast<LPARAM>(&found));
    return found.second;
}

// A paint that fails (the test build's painting fails while a file named
// "refuse-paint" lies beside it) is reported once, gives back what it took,
// and the window paints again once the cause is gone.
TEST(Failures, AFailedPaintIsReportedOnceAndGivesBackWhatItTook) {
    ScratchDir dir;
    const std::wstring exe = dir / L"Zembrik.exe";
    const std::wstring refuse = dir / L"refuse-paint";
    ASSERT_TRUE(CopyFileW(ProbeBuild().c_str(), exe.c_str(), FALSE));
    Program program(exe);
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const long gdiBefore = AskProbe(program, L"Zembrik.LiveHandles", 0);
    ASSERT_GT(gdiBefore, 0) << "the test build does not report its GDI objects";

    ASSERT_TRUE(Touch(refuse));
    InvalidateRect(program.Window(), nullptr, FALSE);
    const HWND box = WaitForMessageBox(program.ProcessId(), 5s);
    ASSERT_NE(box, nullptr) << "no error box";
    EXPECT_EQ(MessageBoxText(box), L"Painting failed.");
    Pause(1s);
    EXPECT_EQ(MessageBoxes(program.ProcessId()), 1) << "the failed paint came again while its box was shown";
    ASSERT_TRUE(DeleteFileW(refuse.c_str()));
    DismissMessageBox(box);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }, 5s)) << "the box stayed";

    EXPECT_EQ(AskProbe(program, L"Zembrik.LiveHandles", 0), gdiBefore) << "the failed paint kept what it took";
    InvalidateRect(program.Window(), nullptr, FALSE);
    EXPECT_TRUE(TimeDisplay(program, ExpectedLayout::ForThisPrefix()).WaitFor(L"1:00", 5s)) << "no paint after the failure";
    EXPECT_EQ(MessageBoxes(program.ProcessId()), 0);
    ClickCenter(program.Button(L"Close"));
    EXPECT_EQ(program.WaitForExit(10s), 0);
}

TEST(Failures, TheErrorBoxCaptionFollowsTheFileName) {
    const struct {
        const wchar_t* file;
        const wchar_t* caption;
    } cases[] = {{L"TIMER.EXE", L"Timer"},
                 {L"my.timer.exe", L"my"},
                 // Lower case as the system has it, beyond A to Z.
                 {L"\u0422\u0410\u0419\u041C\u0415\u0420.EXE", L"\u0422\u0430\u0439\u043C\u0435\u0440"},
                 {L"\u00C9COLE.EXE", L"\u00C9cole"},
                 // Chinese has no case; the letters after it still do.
                 {L"\u8a08\u6642\u5668TIMER.EXE", L"\u8a08\u6642\u5668timer"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.file)));
        RefusalCopy copy(c.file);
        ASSERT_TRUE(copy.copied);
        ASSERT_TRUE(Touch(copy.refuse));
        Program program(copy.exe);
        ASSERT_NE(program.Window(), nullptr) << program.Problem();
        ClickCenter(program.Button(L"Start"));
        const HWND box = WaitForMessageBox(program.ProcessId(), 5s);
        ASSERT_NE(box, nullptr) << "no error box";
        EXPECT_EQ(WindowText(box), c.caption);
        DismissMessageBox(box);
    }
}

} // namespace
