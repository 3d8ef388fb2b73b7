// Messages from other processes that name windows. Any process on the desktop
// can send the program's windows a command naming a window of its own, or post
// them keys; the program acts on no window that is not one of its own. The
// system swallows a fault inside a window procedure here, so the program
// would even go on after one: the test build counts the faults it meets.
#include <gtest/gtest.h>

#include "Driver.h"
#include "Expected.h"

#include <ole2.h>
#include <oleacc.h>

#include <string>
#include <utility>
#include <vector>

using namespace e2e;

namespace {

LRESULT CALLBACK PlainWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// A hidden window of the driver's own whose user data holds what would be
// read as a pointer to a control.
class ForeignWindow {
public:
    ForeignWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PlainWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZembrikE2EForeign";
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
        if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0x41414140);
    }
    ~ForeignWindow() {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
    return TRUE;
}

// The program's window, its child windows and any message-only windows it has.
std::vector<HWND> WindowsOf(const Program& program) {
    std::vector<HWND> all{program.Window()};
    EnumChildWindows(program.Window(), CollectChild, reinterpret_cast<LPARAM>(&all));
    for (HWND hwnd = nullptr; (hwnd = FindWindowExW(HWND_MESSAGE, hwnd, nullptr, nullptr)) != nullptr;) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == program.ProcessId()) all.push_back(hwnd);
    }
    return all;
}

// What a reader in another process gets for a button's window: a description
// of the object ("push button 'Start' in a group"), or what failed. The
// program's own object lies in the footer's group; the system's stand-in for
// a button lies in the button's window object.
std::string ReaderSees(HWND button) {
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(button, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))) ||
        !object) {
        return "no object";
    }
    VARIANT self;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    const auto roleOf = [&](IAccessible* o) {
        VARIANT role;
        VariantInit(&role);
        const LONG r = SUCCEEDED(o->get_accRole(self, &role)) && role.vt == VT_I4 ? role.lVal : -1;
        VariantClear(&role);
        return r;
    };
    std::string seen = roleOf(object) == ROLE_SYSTEM_PUSHBUTTON ? "push button '" : "other object '";
    BSTR name = nullptr;
    if (SUCCEEDED(object->get_accName(self, &name)) && name) {
        for (const wchar_t* c = name; *c; ++c) seen += *c < 128 ? static_cast<char>(*c) : '?';
    }
    SysFreeString(name);
    seen += "'";
    IDispatch* parentDispatch = nullptr;
    IAccessible* parent = nullptr;
    if (object->get_accParent(&parentDispatch) == S_OK && parentDispatch) {
        parentDispatch->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&parent));
        parentDispatch->Release();
    }
    seen += parent && roleOf(parent) == ROLE_SYSTEM_GROUPING ? " in a group" : " elsewhere";
    if (parent) parent->Release();
    object->Release();
    return seen;
}

// Access violations the test build has met since it started (-1: no answer).
long Faults(const Program& program) {
    return AskProbe(program, L"Zembrik.LiveHandles", 3);
}

TEST(ForeignWindows, CommandsAndKeysNamingAnotherProcesssWindowAreIgnored) {
    Program program(ProbeBuild());
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const TimeDisplay display(program, ExpectedLayout::ForThisPrefix());
    ClickCenter(program.Button(L"Start"));
    ASSERT_TRUE(display.WaitFor(L"0:59", 5s)) << display.Read();
    const long faultsBefore = Faults(program);
    ASSERT_GE(faultsBefore, 0) << "the test build does not report its faults";

    ForeignWindow foreign;
    ASSERT_NE(foreign.get(), nullptr);
    const auto targets = WindowsOf(program);
    ASSERT_GE(targets.size(), 6u) << "the form, its panels and its buttons";
    for (HWND target : targets) {
        for (const WORD code : {BN_CLICKED, BN_SETFOCUS}) {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(target, WM_COMMAND, MAKEWPARAM(100, code), reinterpret_cast<LPARAM>(foreign.get()),
                                SMTO_ABORTIFHUNG, 5000, &result);
        }
        // Keys for the buttons are the buttons' own; the other windows take none.
        if (_wcsicmp(ClassName(target).c_str(), L"Button") == 0) continue;
        for (const WPARAM key : {VK_RETURN, VK_TAB, VK_RIGHT}) {
            PostMessageW(target, WM_KEYDOWN, key, 1);
            PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
        }
    }
    EXPECT_EQ(Faults(program), faultsBefore) << "the program faulted on a window that is not its own";

    // It goes on counting, and Close still ends it with 0.
    const std::wstring shown = display.Read();
    const auto [next, ms] = display.NextChange(shown, Clock::now());
    EXPECT_NE(next, shown) << "the count stopped";
    ClickCenter(program.Button(L"Close"));
    EXPECT_EQ(program.WaitForExit(10s), 0);
}

TEST(ForeignWindows, UserDataThatAnotherProcessWritesIntoTheProgramsWindowsIsNotTrusted) {
    Program program(ProbeBuild());
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const TimeDisplay display(program, ExpectedLayout::ForThisPrefix());
    const long faultsBefore = Faults(program);
    ASSERT_GE(faultsBefore, 0) << "the test build does not report its faults";

    // Any process on the desktop may write a window's user data: each of the
    // program's windows gets what would be read as a pointer.
    const auto targets = WindowsOf(program);
    ASSERT_GE(targets.size(), 6u) << "the form, its panels and its buttons";
    for (HWND target : targets) {
        SetWindowLongPtrW(target, GWLP_USERDATA, 0x41414140);
        ASSERT_EQ(GetWindowLongPtrW(target, GWLP_USERDATA), 0x41414140)
            << "the system refused to write the user data of window " << target << ": error " << GetLastError();
    }

    // Every window goes on as before: the buttons' clicks reach the program,
    // the timer ticks, the display is painted, the keys move the focus and a
    // reader gets the buttons' objects.
    ClickCenter(program.Button(L"Start"));
    EXPECT_TRUE(display.WaitFor(L"0:59", 5s)) << display.Read();
    InvalidateRect(program.Window(), nullptr, FALSE);
    EXPECT_TRUE(display.WaitFor(L"0:58", 5s)) << display.Read();
    EXPECT_EQ(program.Focus(), program.Button(L"Start")) << "the click took the focus";
    PressKey(VK_TAB);
    EXPECT_TRUE(WaitFor([&] { return program.Focus() == program.Button(L"Close"); }, 5s));
    for (HWND target : targets) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(target, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT), SMTO_ABORTIFHUNG, 5000,
                            &result);
    }
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const std::pair<const wchar_t*, const char*> buttons[] = {{L"Close", "Close"}, {L"Reset", "Reset"},
                                                              {L"Start", "Start"}};
    for (const auto& [caption, name] : buttons) {
        EXPECT_EQ(ReaderSees(program.Button(caption)), "push button '" + std::string(name) + "' in a group");
    }
    CoUninitialize();
    EXPECT_GT(AskProbe(program, L"Zembrik.LiveHandles", 1), 0) << "the window no longer answers";
    EXPECT_EQ(Faults(program), faultsBefore) << "the program faulted on user data it did not write";
    ClickCenter(program.Button(L"Close"));
    EXPECT_EQ(program.WaitForExit(10s), 0);
}

} // namespace
