// Display scaling as Windows 10 and 11 do it for a program that declares no
// awareness of it: the system tells the program 96 pixels per inch, the
// program lays itself out at its design size, and the system enlarges the
// finished window as a whole (1.25 times at 120 pixels per inch, 1.5 times at
// 144). The runner declares the driver aware of the scaling, so that it sees
// what a user sees: the screen's own pixels. It names the screen's resolution
// in ZEMBRIK_E2E_SCREEN_PPI; elsewhere these tests have nothing to look at.
#include <gtest/gtest.h>

#include "Driver.h"
#include "Expected.h"

#include <cstdlib>

using namespace e2e;

namespace {

constexpr unsigned kPanelGreen = Rgb(128, 255, 128);
constexpr unsigned kCreditGround = Rgb(221, 255, 221);

int ScreenResolutionNamed() {
    const char* value = std::getenv("ZEMBRIK_E2E_SCREEN_PPI");
    return value && *value ? std::atoi(value) : 0;
}

#define SKIP_UNLESS_SCALED()                                                                                           \
    if (ScreenResolutionNamed() == 0) GTEST_SKIP() << "the runner scales no window in this prefix"

// Each edge within a pixel of the expected one: the system rounds each
// enlarged edge its own way.
testing::AssertionResult Near(const RECT& actual, const RECT& expected) {
    const auto off = [](LONG a, LONG b) { return a - b > 1 || b - a > 1; };
    if (off(actual.left, expected.left) || off(actual.top, expected.top) || off(actual.right, expected.right) ||
        off(actual.bottom, expected.bottom)) {
        return testing::AssertionFailure() << "is " << Show(actual) << ", expected " << Show(expected)
                                           << " within a pixel";
    }
    return testing::AssertionSuccess();
}

RECT Offset(RECT r, POINT by) {
    OffsetRect(&r, by.x, by.y);
    return r;
}

// A rectangle shrunk by two pixels on each side: where the enlarged picture
// shows a region's own colour, clear of the blending at its edges.
RECT Inner(const RECT& r) {
    return {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
}

// A window of the program's own class of style, made by this driver as a
// program unaware of display scaling makes it, for the design client area of
// 1018 × 739: whatever the system does to the program's window size, it does
// to this one too.
class BareWindow {
public:
    BareWindow(DWORD style, DWORD exStyle) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZembrikE2EBareWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&wc);
        // Made while this thread is unaware of display scaling, the window is.
        const HANDLE unaware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1));
        using Setter = HANDLE(WINAPI*)(HANDLE);
        const auto set = reinterpret_cast<Setter>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
        const HANDLE previous = set ? set(unaware) : nullptr;
        RECT r{0, 0, 1018, 739};
        AdjustWindowRectEx(&r, style & ~WS_VISIBLE, FALSE, exStyle);
        window_ = CreateWindowExW(exStyle, wc.lpszClassName, L"bare", style & ~WS_VISIBLE, 0, 0, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
        if (set && previous) set(previous);
        ShowWindow(window_, SW_SHOWNOACTIVATE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    ~BareWindow() { DestroyWindow(window_); }
    BareWindow(const BareWindow&) = delete;
    BareWindow& operator=(const BareWindow&) = delete;
    HWND Get() const { return window_; }

private:
    HWND window_ = nullptr;
};

SIZE Size(const RECT& r) {
    return {r.right - r.left, r.bottom - r.top};
}

TEST(Scaling, TheProgramLaysItselfOutAtTheDesignSizeAndTheSystemEnlargesIt) {
    SKIP_UNLESS_SCALED();
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    EXPECT_EQ(layout.screenPpi, ScreenResolutionNamed()) << "the driver does not see the screen's own pixels";
    EXPECT_EQ(layout.ppi, 96);
    EXPECT_EQ(layout.t, 13) << "the design size";
    Program program;
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const HWND window = program.Window();
    EXPECT_EQ(WindowPixelsPerInch(window), 96) << "the resolution the program's window is made for";

    // The program's own view: its layout at the design size for its client area.
    RECT client{};
    RECT outer{};
    {
        const AsItsProgramSees own(window);
        GetClientRect(window, &client);
        GetWindowRect(window, &outer);
        EXPECT_EQ(client.right, 1018);
        const RECT parts[] = {layout.Header(client.right), layout.Footer(client.right, client.bottom)};
        int panel = 0;
        for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (ClassName(child) != L"TPanel") continue;
            const RECT r = RectInParent(child);
            EXPECT_TRUE(EqualRect(&r, &parts[r.top == 0 ? 0 : 1])) << "panel " << Show(r);
            ++panel;
        }
        EXPECT_EQ(panel, 2);
        for (const auto& [caption, expected] : {std::pair{L"Reset", layout.Reset()}, std::pair{L"Start", layout.Start()},
                                                std::pair{L"Close", layout.Close(client.right)}}) {
            const RECT r = RectInParent(program.Button(caption));
            EXPECT_TRUE(EqualRect(&r, &expected)) << testing::PrintToString(std::wstring(caption)) << " " << Show(r);
        }
    }

    // Held against a bare window made for the design client area: the same
    // size, as its program sees it and on the screen. (It goes before the
    // program is touched again: this thread does not answer its messages.)
    RECT shown{}, shownClient{};
    GetWindowRect(window, &shown);
    GetClientRect(window, &shownClient);
    {
        const BareWindow bare(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)),
                              static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
        ASSERT_NE(bare.Get(), nullptr);
        EXPECT_EQ(WindowPixelsPerInch(bare.Get()), 96) << "the bare window is not scaled as the program's";
        const RECT bareClient = ProgramClientRect(bare.Get());
        EXPECT_EQ(Size(client).cx, Size(bareClient).cx);
        EXPECT_EQ(Size(client).cy, Size(bareClient).cy);
        RECT bareShown{}, bareShownClient{};
        GetWindowRect(bare.Get(), &bareShown);
        GetClientRect(bare.Get(), &bareShownClient);
        EXPECT_EQ(Size(shown).cx, Size(bareShown).cx);
        EXPECT_EQ(Size(shown).cy, Size(bareShown).cy);
        EXPECT_EQ(Size(shownClient).cx, Size(bareShownClient).cx);
        EXPECT_EQ(Size(shownClient).cy, Size(bareShownClient).cy);
    }

    // On the screen the window is enlarged as a whole, and each part lies
    // where the enlarged layout puts it.
    EXPECT_TRUE(Near({0, 0, Size(shown).cx, Size(shown).cy}, layout.OnScreen(RECT{0, 0, Size(outer).cx, Size(outer).cy})))
        << "the window's size on the screen";
    EXPECT_TRUE(Near(shownClient, layout.OnScreen(client))) << "the client area's size on the screen";
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) != L"TPanel") continue;
        RECT r{};
        GetWindowRect(child, &r);
        const bool header = r.top - origin.y < layout.OnScreen(layout.HeaderHeight());
        const RECT expected = header ? layout.Header(client.right) : layout.Footer(client.right, client.bottom);
        EXPECT_TRUE(Near(r, Offset(layout.OnScreen(expected), origin))) << (header ? "header" : "footer");
    }
    const POINT footerOrigin{origin.x, origin.y + layout.OnScreen(client.bottom - layout.FooterHeight())};
    for (const auto& [caption, expected] : {std::pair{L"Reset", layout.Reset()}, std::pair{L"Start", layout.Start()},
                                            std::pair{L"Close", layout.Close(client.right)}}) {
        RECT r{};
        GetWindowRect(program.Button(caption), &r);
        EXPECT_TRUE(Near(r, Offset(layout.OnScreen(expected), footerOrigin)))
            << testing::PrintToString(std::wstring(caption));
    }
    ClickCenter(program.Button(L"Close"));
    EXPECT_EQ(program.WaitForExit(10s), 0);
}

// What a user sees of the enlarged window: the header's green with its
// caption, the credit on its lighter ground, the footer's green between the
// buttons, and a time display that reads as the time, counting.
TEST(Scaling, TheEnlargedWindowShowsItsColoursAndReadsAsTheTime) {
    SKIP_UNLESS_SCALED();
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    Program program;
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const TimeDisplay display(program, layout);
    // The first paint of a program run by the emulator may come late.
    ASSERT_TRUE(display.WaitFor(L"1:00", 15s)) << display.Read();
    const RECT client = ProgramClientRect(program.Window());
    const Capture shot = program.ClientShot();

    const int captionEnd = Font(layout.FontHeight(-32)).Measure(kHeaderCaption).cx;
    const Font creditFont(layout.FontHeight(-15));
    const int creditLeft = client.right - creditFont.Measure(kCredit).cx;
    const int creditLine = creditFont.Measure(kCredit).cy;
    const POINT image = layout.Image();
    const RECT picture = layout.OnScreen(RECT{image.x, image.y, image.x + 60, image.y + 65});
    EXPECT_TRUE(AllOf(shot, Inner(layout.OnScreen(RECT{captionEnd, 0, creditLeft, layout.HeaderHeight()})), kPanelGreen))
        << "the header between its caption and the credit";
    // The enlarged picture blends into its surroundings for two pixels.
    const RECT blended{picture.left - 2, picture.top - 2, picture.right + 2, picture.bottom + 2};
    EXPECT_TRUE(AllOf(shot, Inner(layout.OnScreen(RECT{creditLeft, creditLine, client.right, layout.HeaderHeight()})),
                      kCreditGround, [&](int x, int y) { return Inside(blended, x, y); }))
        << "below the credit";
    int pictured = 0;
    for (int y = picture.top; y < picture.bottom; ++y) {
        for (int x = picture.left; x < picture.right && x < shot.width; ++x) pictured += shot.At(x, y) != kCreditGround;
    }
    EXPECT_GT(pictured, (picture.right - picture.left) * (picture.bottom - picture.top) / 2)
        << "no picture where the enlarged header puts it";
    const RECT footer = layout.Footer(client.right, client.bottom);
    EXPECT_TRUE(AllOf(shot, Inner(layout.OnScreen(RECT{layout.Start().right, footer.top, layout.Close(client.right).left,
                                                       footer.bottom})),
                      kPanelGreen))
        << "the footer between Start and Close";

    ClickCenter(program.Button(L"Start"));
    EXPECT_TRUE(display.WaitFor(L"0:59", 5s)) << display.Read();
    EXPECT_TRUE(display.WaitFor(L"0:57", 5s)) << display.Read();
    ClickCenter(program.Button(L"Reset"));
    EXPECT_TRUE(display.WaitFor(L"1:00", 5s)) << display.Read();
    ClickCenter(program.Button(L"Close"));
    EXPECT_EQ(program.WaitForExit(10s), 0);
}

} // namespace
