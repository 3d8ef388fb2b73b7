// Long use in little time: a random storm of clicks and keys while the count
// runs, and a thousand Start/Reset cycles followed by a full count. Afterwards
// the program must still be alive and showing a valid time, own the same
// windows in the same places, hold the same GDI objects, windows and timers
// by its own count, not have grown, and still end with 0 on Close. Both run
// the test build of the program (Zembrik_probe.exe), which keeps that count.
#include <gtest/gtest.h>

#include "Driver.h"
#include "Expected.h"

#include <psapi.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <random>
#include <thread>

using namespace e2e;

namespace {

// The windows a process owns, as another process sees them.
struct OwnedWindows {
    int topLevel = 0;    // including hidden ones
    int children = 0;    // every descendant of those
    int messageOnly = 0; // the system's, if any: the timers tick on the form's window
    RECT main{};         // the form's place on the screen
    bool operator==(const OwnedWindows& o) const {
        return topLevel == o.topLevel && children == o.children && messageOnly == o.messageOnly &&
               EqualRect(&main, &o.main);
    }
};

std::ostream& operator<<(std::ostream& out, const OwnedWindows& w) {
    return out << w.topLevel << " top-level, " << w.children << " child, " << w.messageOnly
               << " message-only; the form at (" << w.main.left << ", " << w.main.top << ")-(" << w.main.right << ", "
               << w.main.bottom << ")";
}

DWORD OwnerOf(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

struct Census {
    DWORD pid;
    OwnedWindows* counts;
};

BOOL CALLBACK CountChild(HWND, LPARAM lp) {
    ++reinterpret_cast<Census*>(lp)->counts->children;
    return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND hwnd, LPARAM lp) {
    auto* census = reinterpret_cast<Census*>(lp);
    if (OwnerOf(hwnd) == census->pid) {
        ++census->counts->topLevel;
        EnumChildWindows(hwnd, CountChild, lp);
    }
    return TRUE;
}

OwnedWindows WindowsOf(const Program& program) {
    OwnedWindows w;
    Census census{program.ProcessId(), &w};
    EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&census));
    for (HWND hwnd = nullptr; (hwnd = FindWindowExW(HWND_MESSAGE, hwnd, nullptr, nullptr)) != nullptr;) {
        if (OwnerOf(hwnd) == program.ProcessId()) ++w.messageOnly;
    }
    GetWindowRect(program.Window(), &w.main);
    return w;
}

// What the program holds by its own count: the test build answers the
// registered message "Zembrik.LiveHandles" (wParam 0 GDI objects, 1 windows,
// 2 running timers). -1 where it gave no answer.
struct Holdings {
    long gdi = -1, windows = -1, timers = -1;
    bool operator==(const Holdings&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Holdings& h) {
    return out << h.gdi << " GDI objects, " << h.windows << " windows, " << h.timers << " running timers";
}

Holdings HoldingsOf(const Program& program) {
    static const UINT query = RegisterWindowMessageW(L"Zembrik.LiveHandles");
    Holdings h;
    long* const fields[] = {&h.gdi, &h.windows, &h.timers};
    for (WPARAM kind = 0; kind < 3; ++kind) {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(program.Window(), query, kind, 0, SMTO_ABORTIFHUNG, 5000, &result)) {
            *fields[kind] = static_cast<long>(result);
        }
    }
    return h;
}

// The process's working set in bytes, 0 if it cannot be read.
long long WorkingSet(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return 0;
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    const BOOL ok = GetProcessMemoryInfo(process, &counters, sizeof counters);
    CloseHandle(process);
    return ok ? static_cast<long long>(counters.WorkingSetSize) : 0;
}

// Presses a button the way its keyboard and mouse handlers would, and waits
// until the program has handled it.
bool SendClick(HWND button) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

long Position(const std::wstring& text) {
    const auto& texts = TimeDisplay::Texts();
    return static_cast<long>(std::find(texts.begin(), texts.end(), text) - texts.begin());
}

bool IsValidTime(const std::wstring& text) {
    return Position(text) < static_cast<long>(TimeDisplay::Texts().size());
}

// Input sent in one go, without the settling pauses of PressKey and ClickAt:
// the program gets it as fast as the system delivers it.
INPUT KeyInput(WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

void Stroke(WORD vk, bool shift) {
    std::vector<INPUT> inputs;
    if (shift) inputs.push_back(KeyInput(VK_SHIFT, false));
    inputs.push_back(KeyInput(vk, false));
    inputs.push_back(KeyInput(vk, true));
    if (shift) inputs.push_back(KeyInput(VK_SHIFT, true));
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void QuickClick(POINT p) {
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    INPUT inputs[3] = {};
    for (DWORD flags : {MOUSEEVENTF_MOVE, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}) {
        INPUT& input = inputs[flags == MOUSEEVENTF_MOVE ? 0 : flags == MOUSEEVENTF_LEFTDOWN ? 1 : 2];
        input.type = INPUT_MOUSE;
        input.mi.dx = static_cast<LONG>((p.x * 65535LL + w / 2) / (w - 1));
        input.mi.dy = static_cast<LONG>((p.y * 65535LL + h / 2) / (h - 1));
        // Each event carries the place: under Wine a press without it may
        // land where the pointer was before the move.
        input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
    SendInput(3, inputs, sizeof(INPUT));
}

unsigned SeedForThisRun() {
    if (const char* given = std::getenv("ZEMBRIK_STORM_SEED"); given && *given) return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return std::random_device{}();
}

// What the storm does in one step. Close is never activated: a click on it,
// or Enter or Space while it has the focus, would end the program.
enum class Act { ClickReset, ClickStart, Tab, ShiftTab, Left, Right, Up, Down, Enter, Space, Esc };
const char* const kActNames[] = {"click-Reset", "click-Start", "Tab", "Shift+Tab", "Left", "Right",
                                 "Up", "Down", "Enter", "Space", "Esc"};

// Thousands of clicks and keys at random short intervals while the count
// runs, with quiet stretches in which it ticks. The driver keeps its own account of where the focus must be (the
// cycle Close, Reset, Start) and of whether the count runs, checks the focus
// against it before every Enter and Space, and reads the display every so
// often: it must always show a valid time.
TEST(Soak, InputStormLeavesTheProgramAliveCountingAndUnchanged) {
    const unsigned seed = SeedForThisRun();
    std::cout << "[ storm    ] seed " << seed << " (ZEMBRIK_STORM_SEED repeats it)" << std::endl;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    Program program(ProbeBuild());
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    const TimeDisplay display(program, layout);
    const HWND cycle[] = {program.Button(L"Close"), program.Button(L"Reset"), program.Button(L"Start")};
    for (HWND button : cycle) ASSERT_NE(button, nullptr);
    // What the program holds once it has counted and been reset.
    ASSERT_TRUE(SendClick(cycle[2]));
    ASSERT_TRUE(SendClick(cycle[1]));
    ASSERT_EQ(program.Focus(), cycle[1]);
    const OwnedWindows before = WindowsOf(program);
    const Holdings held = HoldingsOf(program);
    ASSERT_GT(held.gdi, 0) << held;
    ASSERT_GT(held.windows, 0) << held;
    ASSERT_EQ(held.timers, 0) << held;

    int focus = 1; // index into cycle
    bool counting = false;
    auto lastStart = Clock::now();
    const auto press = [&](int index) {
        if (index == 2) lastStart = Clock::now();
        counting = index == 2;
    };
    const auto clickInside = [&](int index) {
        RECT r{};
        GetWindowRect(cycle[index], &r);
        const int dx = (r.right - r.left) / 10;
        const int dy = (r.bottom - r.top) / 10;
        std::uniform_int_distribution<int> x(r.left + dx, r.right - 1 - dx);
        std::uniform_int_distribution<int> y(r.top + dy, r.bottom - 1 - dy);
        QuickClick({x(random), y(random)});
    };

    // Clicks a third of the time, then the moving keys, then the pressing keys.
    std::discrete_distribution<int> pick({8, 8, 6, 6, 3, 3, 3, 3, 5, 5, 3});
    std::uniform_int_distribution<int> gap(0, 12);
    constexpr int kSteps = 2500;
    // Now and then a quiet stretch of moving keys only, long enough for ticks.
    std::uniform_int_distribution<int> startQuiet(0, 299);
    std::uniform_int_distribution<int> quietLength(1500, 2500);
    Clock::time_point quietUntil{};
    int quietWhileCounting = 0;
    int invalidReads = 0;
    std::string recent;
    std::wstring firstInvalid;
    Act previous = Act::Esc;
    for (int step = 1; step <= kSteps; ++step) {
        Act act = static_cast<Act>(pick(random));
        const bool quiet = Clock::now() < quietUntil;
        const bool activates = act == Act::ClickReset || act == Act::ClickStart || act == Act::Enter || act == Act::Space;
        if ((activates && quiet) || ((act == Act::Enter || act == Act::Space) && focus == 0)) act = Act::Tab;
        // Wine 10 may drop a Shift sent right after a click: it asks the X
        // server which keys are down once the click has moved the focus, and
        // the server has not yet seen the Shift sent here. Nothing outside
        // the program shows when that has happened (a click on the button
        // that has the focus already moves nothing), so right after a click
        // the storm moves back with an arrow key instead.
        if (act == Act::ShiftTab && (previous == Act::ClickReset || previous == Act::ClickStart)) act = Act::Left;
        recent = recent.substr(recent.size() > 120 ? recent.size() - 120 : 0) + " " + kActNames[static_cast<int>(act)];
        previous = act;
        switch (act) {
        case Act::ClickReset: clickInside(1); focus = 1; press(1); break;
        case Act::ClickStart: clickInside(2); focus = 2; press(2); break;
        case Act::Tab: Stroke(VK_TAB, false); focus = (focus + 1) % 3; break;
        case Act::ShiftTab: Stroke(VK_TAB, true); focus = (focus + 2) % 3; break;
        case Act::Right: Stroke(VK_RIGHT, false); focus = (focus + 1) % 3; break;
        case Act::Down: Stroke(VK_DOWN, false); focus = (focus + 1) % 3; break;
        case Act::Left: Stroke(VK_LEFT, false); focus = (focus + 2) % 3; break;
        case Act::Up: Stroke(VK_UP, false); focus = (focus + 2) % 3; break;
        case Act::Esc: Stroke(VK_ESCAPE, false); break;
        case Act::Enter:
        case Act::Space:
            // Input arrives in order, so once the program's focus is where the
            // account says, this key lands on that button and not on Close.
            ASSERT_TRUE(WaitFor([&] { return program.Focus() == cycle[focus]; }, 5s, 5ms))
                << "step " << step << ": the focus is on " << testing::PrintToString(WindowText(program.Focus()))
                << ", not on " << testing::PrintToString(WindowText(cycle[focus])) << "; the steps before: " << recent;
            Stroke(act == Act::Enter ? VK_RETURN : VK_SPACE, false);
            press(focus);
            break;
        }
        if (quietUntil != Clock::time_point{} && Clock::now() >= quietUntil) {
            // A running count has ticked meanwhile.
            quietUntil = {};
            if (counting && MillisecondsSince(lastStart) < 50000) {
                // The last press may still wait behind earlier input, which an
                // emulated or heavily loaded program works through slowly: give
                // its first tick a generous while before calling it missing.
                std::wstring shown = display.Read();
                if (shown == L"1:00") shown = display.NextChange(shown, Clock::now(), 10s).first;
                EXPECT_GE(Position(shown), 1) << "step " << step << ": no tick in a quiet stretch, the display shows "
                                              << testing::PrintToString(shown);
                ++quietWhileCounting;
            }
        } else if (quietUntil == Clock::time_point{} && startQuiet(random) == 0) {
            quietUntil = Clock::now() + std::chrono::milliseconds(quietLength(random));
        }
        if (step % 100 == 0) {
            ASSERT_TRUE(program.Running()) << "the program ended at step " << step;
            if (const std::wstring shown = display.Read(); !IsValidTime(shown)) {
                if (invalidReads++ == 0) firstInvalid = shown;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
    }
    std::cout << "[ storm    ] " << quietWhileCounting << " quiet stretches with the count running" << std::endl;
    EXPECT_EQ(invalidReads, 0) << "the display showed no valid time, first: " << testing::PrintToString(firstInvalid);

    // Let the last input arrive, then the program must be where the account says.
    // Input is taken in order, but the storm's last keys may have left the
    // focus where it was (Enter on Start restarts the count and moves
    // nothing): one more arrow key moves it, so that seeing the focus move
    // tells that every press before it has been taken, however far behind a
    // loaded program works.
    Stroke(VK_RIGHT, false);
    focus = (focus + 1) % 3;
    ASSERT_TRUE(WaitFor([&] { return program.Focus() == cycle[focus]; }, 5s))
        << "the focus is not on " << testing::PrintToString(WindowText(cycle[focus]));
    Pause(300ms);
    ASSERT_TRUE(program.Running());
    const std::wstring shown = display.Read();
    ASSERT_TRUE(IsValidTime(shown)) << testing::PrintToString(shown);
    if (!counting) {
        EXPECT_EQ(shown, L"1:00");
        EXPECT_TRUE(display.Holds(L"1:00", 1500ms));
    } else if (MillisecondsSince(lastStart) < 50000) {
        // Still counting, one value a second: the next one follows.
        const auto [next, ms] = display.NextChange(shown, Clock::now(), 3s);
        EXPECT_EQ(Position(next), Position(shown) + 1)
            << testing::PrintToString(shown) << " was followed by " << testing::PrintToString(next);
    }
    EXPECT_EQ(WindowsOf(program), before);
    // Reset stops any count; then it holds what it held before the storm.
    ASSERT_TRUE(SendClick(cycle[1]));
    EXPECT_EQ(HoldingsOf(program), held);

    ClickCenter(cycle[0]);
    EXPECT_EQ(program.WaitForExit(10s), 0);
}

// A thousand Start/Reset cycles, each handled in full before the next: the
// working set stays within 64 KB of what it was after a warm-up, the windows
// and the program's holdings stay as they were, and afterwards Reset has left
// no count behind: Start runs exactly one, a value a second, to 0:00, after
// which the program holds what it held before.
TEST(Soak, AThousandStartResetCyclesAndAFullCountLeaveNoTrace) {
    Program program(ProbeBuild());
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    const TimeDisplay display(program, layout);
    const HWND start = program.Button(L"Start");
    const HWND reset = program.Button(L"Reset");
    ASSERT_NE(start, nullptr);
    ASSERT_NE(reset, nullptr);

    const auto cycles = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // Each press painted before the next, as a user would see it.
            if (!SendClick(start) || !UpdateWindow(program.Window()) || !SendClick(reset) ||
                !UpdateWindow(program.Window())) {
                return testing::AssertionFailure() << "cycle " << i + 1 << " was not handled";
            }
        }
        return testing::AssertionSuccess();
    };
    const long long fresh = WorkingSet(program.ProcessId());
    ASSERT_TRUE(cycles(1));
    const OwnedWindows before = WindowsOf(program);
    const Holdings held = HoldingsOf(program);
    ASSERT_GT(held.gdi, 0) << held;
    ASSERT_GT(held.windows, 0) << held;
    ASSERT_EQ(held.timers, 0) << held;
    ASSERT_TRUE(cycles(100));
    Pause(300ms);
    const long long warm = WorkingSet(program.ProcessId());
    ASSERT_GT(warm, 0) << "the working set cannot be read";
    ASSERT_TRUE(cycles(1000));
    Pause(300ms);
    const long long after = WorkingSet(program.ProcessId());
    std::cout << "[ soak     ] working set " << fresh / 1024 << " KB at start, " << warm / 1024 << " KB after the warm-up, " << after / 1024
              << " KB after 1000 cycles" << std::endl;
    EXPECT_LE(after - warm, 64 * 1024) << "grew from " << warm << " to " << after << " bytes";
    EXPECT_EQ(WindowsOf(program), before);
    EXPECT_EQ(HoldingsOf(program), held);

    EXPECT_TRUE(display.Holds(L"1:00", 1500ms));
    const auto started = Clock::now();
    ClickCenter(start);
    const auto [first, firstMs] = display.NextChange(L"1:00", started);
    EXPECT_EQ(first, L"0:59");
    EXPECT_GE(firstMs, 900) << "the first value came early: more than one count runs";
    const auto ticked = Clock::now();
    const auto [second, secondMs] = display.NextChange(L"0:59", ticked);
    EXPECT_EQ(second, L"0:58");
    EXPECT_GE(secondMs, 850) << "the second value came early: more than one count runs";
    // The count runs on one timer, which it gives back at 0:00.
    Holdings counting = held;
    counting.timers = 1;
    EXPECT_EQ(HoldingsOf(program), counting);
    ASSERT_TRUE(display.WaitFor(L"0:00", 62s)) << display.Read();
    Pause(300ms);
    EXPECT_EQ(HoldingsOf(program), held);
    EXPECT_EQ(WindowsOf(program), before);

    ClickCenter(program.Button(L"Close"));
    EXPECT_EQ(program.WaitForExit(10s), 0);
}

} // namespace
