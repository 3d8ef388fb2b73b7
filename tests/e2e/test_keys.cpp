// The keyboard focus and what the keys do, with real key presses.
#include <gtest/gtest.h>

#include "Driver.h"
#include "Expected.h"

using namespace e2e;

namespace {

struct Key {
    WORD vk;
    bool shift = false;
    bool ctrl = false;
    const char* name = "";
};

// Caption of the button with the focus, "" if the focus is elsewhere.
std::wstring FocusedCaption(const Program& program) {
    HWND focus = program.Focus();
    return focus && _wcsicmp(ClassName(focus).c_str(), L"Button") == 0 ? WindowText(focus) : L"";
}

// The focused button is drawn as the default button, the others as ordinary ones.
testing::AssertionResult OnlyFocusedIsDefault(const Program& program) {
    for (const wchar_t* caption : {L"Close", L"Reset", L"Start"}) {
        HWND button = program.Button(caption);
        const bool isDefault = (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        if (isDefault != (button == program.Focus())) {
            return testing::AssertionFailure() << testing::PrintToString(std::wstring(caption))
                                               << (isDefault ? " is" : " is not") << " drawn as the default button";
        }
    }
    return testing::AssertionSuccess();
}

TEST(Keys, FocusStartsOnCloseAndFollowsTheTabCycleBothWays) {
    Program program;
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    ASSERT_EQ(FocusedCaption(program), L"Close");
    EXPECT_TRUE(OnlyFocusedIsDefault(program));
    // The cycle is Close, Reset, Start, whatever the buttons' places on the screen.
    const struct {
        Key key;
        const wchar_t* focus = nullptr;
    } steps[] = {
        {{VK_TAB, false, false, "Tab"}, L"Reset"},
        {{VK_TAB, false, false, "Tab"}, L"Start"},
        {{VK_TAB, false, false, "Tab"}, L"Close"},
        {{VK_TAB, true, false, "Shift+Tab"}, L"Start"},
        {{VK_TAB, true, false, "Shift+Tab"}, L"Reset"},
        {{VK_TAB, true, false, "Shift+Tab"}, L"Close"},
        {{VK_RIGHT, false, false, "Right"}, L"Reset"},
        {{VK_DOWN, false, false, "Down"}, L"Start"},
        {{VK_RIGHT, false, false, "Right"}, L"Close"},
        {{VK_LEFT, false, false, "Left"}, L"Start"},
        {{VK_UP, false, false, "Up"}, L"Reset"},
        {{VK_LEFT, false, false, "Left"}, L"Close"},
        {{VK_UP, false, false, "Up"}, L"Start"},
        {{VK_TAB, false, true, "Ctrl+Tab"}, L"Start"},
        {{VK_ESCAPE, false, false, "Esc"}, L"Start"},
    };
    int i = 0;
    for (const auto& step : steps) {
        PressKey(step.key.vk, step.key.shift, step.key.ctrl);
        EXPECT_EQ(FocusedCaption(program), step.focus) << "step " << ++i << ": " << step.key.name;
        EXPECT_TRUE(OnlyFocusedIsDefault(program)) << "step " << i << ": " << step.key.name;
    }
    EXPECT_TRUE(program.Running());
}

// Focus starts on Close, so Enter or Space at once presses Close.
TEST(Keys, EnterOrSpaceRightAfterStartUpEndTheProgramWithZero) {
    for (const Key key : {Key{VK_RETURN, false, false, "Enter"}, Key{VK_SPACE, false, false, "Space"}}) {
        SCOPED_TRACE(key.name);
        Program program;
        ASSERT_NE(program.Window(), nullptr) << program.Problem();
        PressKey(key.vk);
        EXPECT_EQ(program.WaitForExit(10s), 0);
    }
}

// With the focus on Close, none of these may close the window or change anything.
TEST(Keys, EscAndEnterWithShiftOrCtrlDoNothing) {
    Program program;
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    const TimeDisplay display(program, layout);
    for (const Key key : {Key{VK_ESCAPE, false, false, "Esc"}, Key{VK_RETURN, true, false, "Shift+Enter"},
                          Key{VK_RETURN, false, true, "Ctrl+Enter"}}) {
        PressKey(key.vk, key.shift, key.ctrl);
        EXPECT_EQ(FocusedCaption(program), L"Close") << key.name;
    }
    EXPECT_EQ(program.WaitForExit(1500ms), -1) << "the program ended";
    EXPECT_EQ(display.Read(), L"1:00");
}

// A mouse click moves the focus to Start, so Enter, and then Space, press it
// again: the running count starts anew, keeping the shown value for a full
// period before 0:59.
TEST(Keys, AfterAClickOnStartEnterAndSpacePressStartAgain) {
    Program program;
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    const TimeDisplay display(program, layout);
    ClickCenter(program.Button(L"Start"));
    EXPECT_EQ(FocusedCaption(program), L"Start");
    EXPECT_TRUE(OnlyFocusedIsDefault(program));
    for (const Key key : {Key{VK_RETURN, false, false, "Enter"}, Key{VK_SPACE, false, false, "Space"}}) {
        SCOPED_TRACE(key.name);
        ASSERT_TRUE(display.WaitFor(L"0:58", 6s)) << display.Read();
        const auto pressed = Clock::now();
        PressKey(key.vk);
        const auto [text, ms] = display.NextChange(L"0:58", pressed);
        EXPECT_EQ(text, L"0:59");
        EXPECT_GE(ms, 950) << "the count was not started anew";
    }
}

} // namespace
