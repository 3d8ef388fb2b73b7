// The window as it opens, and a first count, seen from outside.
#include <gtest/gtest.h>

#include "Driver.h"

#include <thread>

using namespace e2e;

TEST(Window, OpensCentredWithItsCaptionSizeAndFocusOnClose) {
    Program program;
    ASSERT_NE(program.Window(), nullptr) << "no window";
    EXPECT_EQ(WindowText(program.Window()), L"Ruvo\u6559\u6750");
    const int t = MeasuredDigitHeight();
    RECT client{};
    GetClientRect(program.Window(), &client);
    EXPECT_EQ(client.right, ScaleRound(1018, t, 13)) << "digit height " << t;
    EXPECT_EQ(client.bottom, ScaleRound(739, t, 13)) << "digit height " << t;
    RECT outer{};
    GetWindowRect(program.Window(), &outer);
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);
    EXPECT_EQ(program.Focus(), program.Button(L"Close"));
}

TEST(Countdown, StartChangesTheDisplayAboutASecondLaterAndCloseEndsWithZero) {
    Program program;
    ASSERT_NE(program.Window(), nullptr);
    const RECT client = program.ClientOnScreen(program.Window());
    const int t = MeasuredDigitHeight();
    // The time display lies between header and footer.
    const RECT display{client.left, client.top + ScaleRound(89, t, 13), client.right,
                       client.top + ScaleRound(627, t, 13)};
    const Capture before = CaptureScreen(display);
    ClickCenter(program.Button(L"Start"));
    const auto clicked = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(CaptureScreen(display), before) << "the display changed at once";
    ASSERT_TRUE(WaitFor([&] { return CaptureScreen(display) != before; }, 5s)) << "the display never changed";
    const auto elapsed = Clock::now() - clicked;
    EXPECT_GE(elapsed, 800ms);
    EXPECT_LE(elapsed, 3000ms);
    ClickCenter(program.Button(L"Close"));
    EXPECT_EQ(program.WaitForExit(15s), 0);
}
