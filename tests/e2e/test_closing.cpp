// Ending the program: every way of closing the window, a log-off, and two
// copies that share nothing.
#include <gtest/gtest.h>

#include "Driver.h"
#include "Expected.h"

#include <algorithm>
#include <functional>

using namespace e2e;

namespace {

// Place of a text in the order the display shows them: "1:00", 0:59 … 0:00.
long Position(const std::wstring& text) {
    const auto& texts = TimeDisplay::Texts();
    return static_cast<long>(std::find(texts.begin(), texts.end(), text) - texts.begin());
}

struct CloseWay {
    const char* name;
    std::function<void(Program&)> close;
};

// The test's constants: should one fail to allocate before main, the run fails.
const CloseWay kCloseWays[] = { // NOLINT(cert-err58-cpp)
    {"the Close button", [](Program& p) { ClickCenter(p.Button(L"Close")); }},
    {"the title bar's close box",
     [](Program& p) {
         const POINT box = NonClientPoint(p.Window(), HTCLOSE);
         ASSERT_GE(box.x, 0) << "no close box found";
         ClickAt(box);
     }},
    {"Alt+F4", [](Program&) { PressKey(VK_F4, false, false, true); }},
    {"Close in the system menu (Alt+Space, C)",
     [](Program&) {
         PressKey(VK_SPACE, false, false, true);
         Pause(300ms);
         PressKey('C');
     }},
    {"the system's close command", [](Program& p) { PostMessageW(p.Window(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"a close request (WM_CLOSE)", [](Program& p) { PostMessageW(p.Window(), WM_CLOSE, 0, 0); }},
};

// Each way ends the process at once with exit code 0 and asks nothing, when
// idle and while a count runs.
TEST(Closing, EveryWayEndsTheProgramWithZeroIdleOrCounting) {
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    for (const bool counting : {false, true}) {
        for (const CloseWay& way : kCloseWays) {
            SCOPED_TRACE(std::string(way.name) + (counting ? ", while counting" : ", idle"));
            Program program;
            ASSERT_NE(program.Window(), nullptr) << program.Problem();
            if (counting) {
                const TimeDisplay display(program, layout);
                ClickCenter(program.Button(L"Start"));
                ASSERT_TRUE(display.WaitFor(L"0:59", 5s)) << display.Read();
            }
            way.close(program);
            // Ending on its own within the time-out also means that nothing asked.
            EXPECT_EQ(program.WaitForExit(10s), 0);
        }
    }
}

// Windows asks whether the session may end (yes), may then say it does not
// end after all (nothing changes), and finally that it ends (the process ends
// with 0 inside that notice, without going back to its message loop).
TEST(Closing, LogOffIsNotHeldUpAndEndsWithZero) {
    Program program;
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    const TimeDisplay display(program, layout);
    ClickCenter(program.Button(L"Start"));
    ASSERT_TRUE(display.WaitFor(L"0:59", 5s)) << display.Read();

    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(program.Window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                    5000, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the log-off was vetoed";

    SendMessageTimeoutW(program.Window(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
    EXPECT_TRUE(program.Running()) << "a cancelled log-off ended the program";
    EXPECT_TRUE(display.WaitFor(L"0:57", 5s)) << "the count stopped: " << display.Read();

    // The program ends inside its handling of the notice: the notice gets no
    // answer, and not for want of time. Had it only asked its loop to end, the
    // handler would have returned and the notice been answered.
    SetLastError(0);
    const LRESULT answered =
        SendMessageTimeoutW(program.Window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
    const DWORD why = GetLastError();
    EXPECT_EQ(answered, 0) << "the program answered the notice and went back to its loop";
    EXPECT_NE(why, static_cast<DWORD>(ERROR_TIMEOUT)) << "the notice was held up";
    EXPECT_EQ(program.WaitForExit(10s), 0);
}

// Two copies side by side, each with its own window and count; closing one
// leaves the other counting.
TEST(TwoCopies, CountIndependentlyAndClosingOneLeavesTheOtherCounting) {
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    Program first;
    ASSERT_NE(first.Window(), nullptr) << first.Problem();
    Program second;
    ASSERT_NE(second.Window(), nullptr) << second.Problem();
    ASSERT_NE(first.Window(), second.Window());

    RECT a{}, b{};
    GetWindowRect(first.Window(), &a);
    GetWindowRect(second.Window(), &b);
    const int width = a.right - a.left;
    ASSERT_GE(GetSystemMetrics(SM_CXSCREEN), 2 * width) << "the screen is too narrow to show both copies";
    // Moved apart, as a user would drag them, so that both can be seen.
    SetWindowPos(first.Window(), nullptr, 0, a.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(second.Window(), nullptr, width, b.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pause(300ms);

    const TimeDisplay firstDisplay(first, layout);
    const TimeDisplay secondDisplay(second, layout);
    ClickCenter(first.Button(L"Start"));
    ASSERT_TRUE(firstDisplay.WaitFor(L"0:58", 6s)) << firstDisplay.Read();
    EXPECT_EQ(secondDisplay.Read(), L"1:00") << "the second copy counts with the first";

    ClickCenter(second.Button(L"Start"));
    ASSERT_TRUE(secondDisplay.WaitFor(L"0:59", 5s)) << secondDisplay.Read();
    // The first goes on with its own count, past 0:58: not started anew, not reset.
    EXPECT_GT(Position(firstDisplay.Read()), Position(L"0:58")) << firstDisplay.Read();

    ClickCenter(second.Button(L"Close"));
    EXPECT_EQ(second.WaitForExit(10s), 0);
    ASSERT_TRUE(first.Running());
    const std::wstring before = firstDisplay.Read();
    const auto [after, ms] = firstDisplay.NextChange(before, Clock::now());
    EXPECT_EQ(Position(after), Position(before) + 1) << "the first copy stopped counting: "
                                                    << testing::PrintToString(before) << " then "
                                                    << testing::PrintToString(after);
}

} // namespace
