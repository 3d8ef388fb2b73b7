// The window as it opens: its rectangles, colours and texts in the running
// prefix (the runner repeats the Layout tests in prefixes with other fonts and
// resolutions), the label backgrounds with and without a visual style, the
// show requests, maximising and restoring.
#include <gtest/gtest.h>

#include "Driver.h"

#include <algorithm>
#include "Expected.h"

#include <cstdlib>
#include <map>

using namespace e2e;

namespace {

constexpr unsigned kPanelGreen = Rgb(128, 255, 128);
constexpr unsigned kCreditGround = Rgb(221, 255, 221);
constexpr unsigned kWhite = Rgb(255, 255, 255);

int EnvNumber(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : 0;
}

testing::AssertionResult SameRect(const RECT& actual, const RECT& expected) {
    if (EqualRect(&actual, &expected)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "is " << Show(actual) << ", expected " << Show(expected);
}

// How many pixels of the rectangle (in the capture's coordinates) the screen
// shows.
int OnScreen(const Capture& c, const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) n += c.At(x, y) != kOffScreen;
    }
    return n;
}

int Count(const Capture& c, const RECT& r, unsigned colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) n += c.At(x, y) == colour;
    }
    return n;
}

// Pairs of pictures that are the same, as " 1=2 …" (numbered from 1).
std::string Alike(const std::vector<Capture>& pictures) {
    std::string alike;
    for (size_t i = 0; i < pictures.size(); ++i) {
        for (size_t j = i + 1; j < pictures.size(); ++j) {
            if (pictures[i] == pictures[j]) alike += " " + std::to_string(i + 1) + "=" + std::to_string(j + 1);
        }
    }
    return alike;
}

// Where text is drawn on a ground whose colour may change from column to
// column but not from row to row (a plain or a horizontally shaded bar): 1 for
// each pixel that differs from its column's most common colour, 0 elsewhere.
// Rows that differ almost everywhere are lines across the bar, not text: 0.
Capture Ink(const Capture& c) {
    Capture ink{c.width, c.height, std::vector<unsigned>(c.pixels.size(), 0)};
    for (int x = 0; x < c.width; ++x) {
        std::map<unsigned, int> counts;
        for (int y = 0; y < c.height; ++y) ++counts[c.At(x, y)];
        const unsigned ground =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        for (int y = 0; y < c.height; ++y) ink.pixels[static_cast<size_t>(y) * c.width + x] = c.At(x, y) != ground;
    }
    for (int y = 0; y < c.height; ++y) {
        const auto row = ink.pixels.begin() + static_cast<std::ptrdiff_t>(y) * c.width;
        if (std::count(row, row + c.width, 1u) * 10 >= c.width * 9) std::fill(row, row + c.width, 0u);
    }
    return ink;
}

// The rightmost column with ink, or -1.
int RightmostInk(const Capture& ink) {
    for (int x = ink.width - 1; x >= 0; --x) {
        for (int y = 0; y < ink.height; ++y) {
            if (ink.At(x, y)) return x;
        }
    }
    return -1;
}

// The part of an ink picture inside the rectangle, cut down to the ink in it
// (empty when there is none), so that equal glyphs compare equal wherever
// they stand in their cells.
Capture Cropped(const Capture& ink, const RECT& r) {
    RECT box{r.right, r.bottom, r.left, r.top};
    for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, ink.height); ++y) {
        for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, ink.width); ++x) {
            if (!ink.At(x, y)) continue;
            box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                   std::max<LONG>(box.bottom, y + 1)};
        }
    }
    Capture cut;
    if (box.right <= box.left) return cut;
    cut.width = box.right - box.left;
    cut.height = box.bottom - box.top;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) cut.pixels.push_back(ink.At(x, y));
    }
    return cut;
}

// BOOL CALLBACK, not a lambda: on 32-bit Windows the callback must be stdcall.
BOOL CALLBACK CountVisibleWindow(HWND hwnd, LPARAM lp) {
    auto* count = reinterpret_cast<std::pair<DWORD, int>*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == count->first && IsWindowVisible(hwnd)) ++count->second;
    return TRUE;
}

int VisibleWindowsOf(DWORD pid) {
    std::pair<DWORD, int> count{pid, 0};
    EnumWindows(CountVisibleWindow, reinterpret_cast<LPARAM>(&count));
    return count.second;
}

// The two panels: header (at the top) and footer.
std::pair<HWND, HWND> Panels(HWND window) {
    std::vector<HWND> panels;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) == L"TPanel") panels.push_back(child);
    }
    if (panels.size() != 2) return {nullptr, nullptr};
    if (RectInParent(panels[0]).top != 0) std::swap(panels[0], panels[1]);
    return {panels[0], panels[1]};
}

// Rectangles of the strips and buttons against those expected for a client
// area of the window's present size.
void ExpectStripsAndButtons(const Program& program, const ExpectedLayout& layout) {
    RECT client{};
    GetClientRect(program.Window(), &client);
    const auto [header, footer] = Panels(program.Window());
    ASSERT_NE(header, nullptr) << "the window should have two panels";
    EXPECT_TRUE(SameRect(RectInParent(header), layout.Header(client.right))) << "header";
    EXPECT_TRUE(SameRect(RectInParent(footer), layout.Footer(client.right, client.bottom))) << "footer";
    EXPECT_EQ(GetParent(program.Button(L"Close")), footer);
    EXPECT_TRUE(SameRect(RectInParent(program.Button(L"Reset")), layout.Reset())) << "Reset";
    EXPECT_TRUE(SameRect(RectInParent(program.Button(L"Start")), layout.Start())) << "Start";
    EXPECT_TRUE(SameRect(RectInParent(program.Button(L"Close")), layout.Close(client.right))) << "Close";
}

// The credit label's rectangle in the window's client area (it is docked at
// the header's right edge and as wide as its text).
RECT CreditLabel(const ExpectedLayout& layout, int clientWidth) {
    const Font font(layout.FontHeight(-15));
    return {clientWidth - font.Measure(kCredit).cx, 0, clientWidth, layout.HeaderHeight()};
}

// Where the header picture may lie (its size is that of the picture, 60 × 65).
RECT PictureArea(const ExpectedLayout& layout) {
    const POINT p = layout.Image();
    return {p.x, p.y, p.x + 60, p.y + 65};
}

// Without a visual style the credit label paints its own ground: a rectangle
// of (221, 255, 221) as wide as its text and as high as the header, under the
// white text line at its top (and under the picture, which is not looked at here).
void ExpectOpaqueCreditLabel(const Capture& client, const ExpectedLayout& layout) {
    const RECT label = CreditLabel(layout, client.width);
    const RECT picture = PictureArea(layout);
    const int line = Font(layout.FontHeight(-15)).Measure(kCredit).cy;
    EXPECT_TRUE(AllOf(client, {label.left, line, label.right, label.bottom}, kCreditGround,
                      [&](int x, int y) { return Inside(picture, x, y); }))
        << "below the credit text, label " << Show(label);
    EXPECT_TRUE(AllOf(client, {label.left - 1, line, label.left, picture.top}, kPanelGreen)) << "left of the label";
    int text = 0;
    for (int y = 0; y < line; ++y) {
        for (int x = label.left; x < label.right; ++x) {
            const unsigned px = client.At(x, y);
            if (px == kOffScreen) continue;
            // White text, smoothed onto the label's ground.
            EXPECT_TRUE((px >> 8 & 0xFF) == 255 && (px >> 16) >= 221 && (px & 0xFF) >= 221)
                << "pixel (" << x << ", " << y << ") of the credit line is " << Hex(px);
            text += px != kCreditGround;
            if (testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(text, 0) << "no credit text";
}

TEST(Layout, ClientAreaStripsAndButtonsFollowTheMeasuredDigitHeight) {
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    // The runner says which prefix it made; a prefix that lost its fonts
    // would otherwise pass with other numbers.
    if (const int t = EnvNumber("ZEMBRIK_E2E_DIGIT_HEIGHT")) EXPECT_EQ(layout.t, t);
    if (const int ppi = EnvNumber("ZEMBRIK_E2E_PPI")) EXPECT_EQ(layout.ppi, ppi);

    Program program;
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    EXPECT_EQ(WindowText(program.Window()), kTitle);
    // The taskbar shows one button for the program: the main window's, which
    // is unowned and marked for the taskbar, and no other window is shown.
    EXPECT_EQ(GetWindow(program.Window(), GW_OWNER), nullptr);
    EXPECT_TRUE(GetWindowLongW(program.Window(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_EQ(VisibleWindowsOf(program.ProcessId()), 1);
    const LONG style = GetWindowLongW(program.Window(), GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    EXPECT_EQ(style & WS_THICKFRAME, 0) << "the frame can be dragged";

    RECT client{};
    GetClientRect(program.Window(), &client);
    EXPECT_EQ(client.right, layout.ClientWidth()) << "digit height " << layout.t;
    EXPECT_EQ(client.bottom, layout.ClientHeight()) << "digit height " << layout.t;
    ExpectStripsAndButtons(program, layout);
    // The strip of footer between Start and Close: 151 pixels at the design size.
    EXPECT_EQ(layout.Close(client.right).left - layout.Start().right, layout.S(729) - layout.S(578));

    // Centred on the primary screen (divisions truncated), or at the virtual
    // desktop's edge when larger than the screen.
    RECT outer{};
    GetWindowRect(program.Window(), &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    EXPECT_EQ(outer.left, std::max((GetSystemMetrics(SM_CXSCREEN) - width) / 2, GetSystemMetrics(SM_XVIRTUALSCREEN)));
    EXPECT_EQ(outer.top, std::max((GetSystemMetrics(SM_CYSCREEN) - height) / 2, GetSystemMetrics(SM_YVIRTUALSCREEN)));
}

TEST(Layout, ColoursTextsAndTheOneMinuteDisplay) {
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    Program program;
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const Capture shot = program.ClientShot();
    const int w = shot.width;
    const RECT footer = layout.Footer(w, shot.height);

    // The footer between Start and Close shows its green.
    EXPECT_TRUE(AllOf(shot, {layout.Start().right, footer.top, layout.Close(w).left, footer.bottom}, kPanelGreen))
        << "footer strip between Start and Close";

    // The header: caption at its left, then green up to the credit label.
    const Font panelFont(layout.FontHeight(-32));
    const int captionEnd = panelFont.Measure(kHeaderCaption).cx;
    const RECT label = CreditLabel(layout, w);
    EXPECT_TRUE(AllOf(shot, {captionEnd + 1, 0, label.left, layout.HeaderHeight()}, kPanelGreen,
                      [&](int x, int y) { return Inside(PictureArea(layout), x, y); }))
        << "header between its caption and the credit label";
    ExpectOpaqueCreditLabel(shot, layout);

    // The time display: white ground, blue digits, "1:00" as drawn here.
    const RECT display = layout.TimeDisplay(w, shot.height);
    EXPECT_EQ(shot.At(display.left, display.top), kWhite);
    EXPECT_EQ(shot.At(display.right - 1, display.bottom - 1), kWhite);
    EXPECT_GT(Count(shot, display, Rgb(0, 0, 255)), 1000) << "no blue digits";
    EXPECT_EQ(TimeDisplay(program, layout).Read(), L"1:00");
}

// The header caption is drawn in the header's font and colour, left-aligned
// and centred vertically; its Chinese characters come from the system's font
// fallback, so each shows its own glyph rather than one shared empty box.
TEST(Layout, HeaderCaptionShowsItsChineseGlyphs) {
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    Program program;
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const Font font(layout.FontHeight(-32));
    const int captionEnd = font.Measure(kHeaderCaption).cx;
    const int height = layout.HeaderHeight();
    const Capture shot = CaptureScreen(program.OnScreen({0, 0, captionEnd + 2, height}));
    const Capture drawn = Render(captionEnd + 2, height, kPanelGreen, [&](HDC dc) {
        HGDIOBJ old = SelectObject(dc, font.Get());
        RECT r{0, 0, layout.ClientWidth(), height};
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        DrawTextW(dc, kHeaderCaption.c_str(), static_cast<int>(kHeaderCaption.size()), &r,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_EXPANDTABS);
        SelectObject(dc, old);
    });
    EXPECT_TRUE(shot == drawn) << "the header caption is not drawn as expected";

    // Cut the caption into its characters and compare them with one another.
    std::vector<Capture> glyphs;
    for (size_t i = 1; i < kHeaderCaption.size(); ++i) {
        const int left = font.Measure(kHeaderCaption.substr(0, i)).cx;
        const int right = font.Measure(kHeaderCaption.substr(0, i + 1)).cx;
        Capture g;
        g.width = right - left;
        g.height = height;
        for (int y = 0; y < height; ++y) {
            for (int x = left; x < right; ++x) g.pixels.push_back(shot.At(x, y));
        }
        EXPECT_GT(g.width, 0);
        EXPECT_LT(Count(g, {0, 0, g.width, height}, kPanelGreen), g.width * height) << "character " << i << " is blank";
        glyphs.push_back(std::move(g));
    }
    EXPECT_EQ(Alike(glyphs), "") << "characters that look the same (empty boxes?)";
}

// On a display without a window manager Wine draws the title bar itself, with
// the caption font of the system's metrics (another face, weight and size
// than the window's own text): its Chinese characters need that font's own
// route to a Chinese font. Without one they show as two equal empty boxes.
TEST(Layout, TitleBarShowsItsChineseGlyphs) {
    Program program;
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const HWND window = program.Window();
    // The title bar lies between the frame's top edge, as thick as its bottom
    // edge, and the client area.
    RECT outer{};
    GetWindowRect(window, &outer);
    const RECT client = program.ClientOnScreen(window);
    const RECT bar{client.left, outer.top + (outer.bottom - client.bottom), client.right, client.top};
    ASSERT_GT(bar.bottom - bar.top, 0) << "no title bar: is there a window manager?";
    // The title takes the left part of it; the caption's buttons are at its right end.
    const Capture shot = CaptureScreen({bar.left, bar.top, (bar.left + bar.right) / 2, bar.bottom});
    const Capture ink = Ink(shot);

    // Where each character of the title begins and ends, in the caption font,
    // from the right end of the title's ink (the icon is at its left).
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    const Font font(metrics.lfCaptionFont);
    std::vector<int> edges;
    for (size_t i = 0; i <= kTitle.size(); ++i) edges.push_back(font.Measure(kTitle.substr(0, i)).cx);
    const Capture drawn = Ink(Render(edges.back() + 8, shot.height, kWhite, [&](HDC dc) {
        HGDIOBJ old = SelectObject(dc, font.Get());
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, 0, 0, kTitle.c_str(), static_cast<int>(kTitle.size()));
        SelectObject(dc, old);
    }));
    const int shift = RightmostInk(ink) - RightmostInk(drawn);
    ASSERT_GE(shift + edges.front(), 0) << "no title drawn where expected";

    std::vector<Capture> glyphs;
    for (size_t i = kTitle.size() - 2; i < kTitle.size(); ++i) {
        glyphs.push_back(Cropped(ink, {shift + edges[i], 0, shift + edges[i + 1], ink.height}));
        EXPECT_GT(glyphs.back().width, 0) << "character " << i + 1 << " of the title is blank";
    }
    EXPECT_EQ(Alike(glyphs), "") << "the title's Chinese characters look the same (empty boxes?)";
}

// Under a visual style the labels paint no ground: the credit text lies on the
// header's green, and (221, 255, 221) shows nowhere.
TEST(VisualStyles, UnderTheLightStyleTheCreditLabelPaintsNoGround) {
    const char* style = std::getenv("ZEMBRIK_E2E_STYLE");
    if (!style || std::string(style) != "light") {
        GTEST_SKIP() << "needs a prefix with Wine's light visual style (scripts/e2e-run.sh makes one)";
    }
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    Program program;
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const Capture shot = program.ClientShot();
    const RECT label = CreditLabel(layout, shot.width);
    const RECT picture = PictureArea(layout);
    const int line = Font(layout.FontHeight(-15)).Measure(kCredit).cy;
    EXPECT_EQ(Count(shot, layout.Header(shot.width), kCreditGround), 0) << "the credit label painted its ground";
    EXPECT_TRUE(AllOf(shot, {label.left, line, label.right, label.bottom}, kPanelGreen,
                      [&](int x, int y) { return Inside(picture, x, y); }))
        << "below the credit text";
    EXPECT_GT(Count(shot, {label.left, 0, label.right, line}, kWhite), 0) << "no credit text";
    EXPECT_EQ(TimeDisplay(program, layout).Read(), L"1:00");
}

// The show request that starts the program: maximised, minimised without
// activation, and anything else normal (a request to hide or to minimise with
// activation included).
TEST(ShowRequest, MaximisedMinimisedWithoutActivationOrNormal) {
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    enum State { kNormal, kMaximised, kMinimisedInactive };
    const struct {
        int show; // -1: no request in the start-up information
        State state;
        const char* name;
    } cases[] = {
        {SW_SHOWMAXIMIZED, kMaximised, "SW_SHOWMAXIMIZED"},
        {SW_SHOWMINNOACTIVE, kMinimisedInactive, "SW_SHOWMINNOACTIVE"},
        {SW_SHOWNORMAL, kNormal, "SW_SHOWNORMAL"},
        {-1, kNormal, "no request"},
        {SW_HIDE, kNormal, "SW_HIDE"},
        {SW_SHOWMINIMIZED, kNormal, "SW_SHOWMINIMIZED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Program program(L"", c.show);
        ASSERT_NE(program.Window(), nullptr) << program.Problem();
        const HWND window = program.Window();
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(IsZoomed(window) != 0, c.state == kMaximised);
        EXPECT_EQ(IsIconic(window) != 0, c.state == kMinimisedInactive);
        EXPECT_EQ(GetForegroundWindow() == window, c.state != kMinimisedInactive);
        RECT client{};
        GetClientRect(window, &client);
        if (c.state == kNormal) {
            EXPECT_EQ(client.right, layout.ClientWidth());
            EXPECT_EQ(client.bottom, layout.ClientHeight());
        } else if (c.state == kMaximised) {
            EXPECT_GT(client.right, layout.ClientWidth());
            ExpectStripsAndButtons(program, layout);
        }
    }
}

void Drag(POINT from, POINT to) {
    const auto move = [](POINT p, DWORD flags) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dx = static_cast<LONG>((p.x * 65535LL + GetSystemMetrics(SM_CXSCREEN) / 2) /
                                        (GetSystemMetrics(SM_CXSCREEN) - 1));
        input.mi.dy = static_cast<LONG>((p.y * 65535LL + GetSystemMetrics(SM_CYSCREEN) / 2) /
                                        (GetSystemMetrics(SM_CYSCREEN) - 1));
        input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
        SendInput(1, &input, sizeof input);
        Pause(50ms);
    };
    move(from, MOUSEEVENTF_MOVE);
    move(from, MOUSEEVENTF_LEFTDOWN);
    move({(from.x + to.x) / 2, (from.y + to.y) / 2}, MOUSEEVENTF_MOVE);
    move(to, MOUSEEVENTF_MOVE);
    move(to, MOUSEEVENTF_LEFTUP);
    Pause(200ms);
}

// Dragging the frame does not resize the window. Maximised, the strips keep
// their heights and span the width, Close and the credit label go to the
// right edges and the display stays centred; restoring brings everything back.
TEST(Maximise, StripsStretchAndRestoreBringsTheDesignBack) {
    const ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    Program program;
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const HWND window = program.Window();
    RECT before{};
    GetWindowRect(window, &before);

    Drag({before.right - 1, before.bottom - 1}, {before.right + 60, before.bottom + 40});
    RECT dragged{};
    GetWindowRect(window, &dragged);
    EXPECT_TRUE(SameRect(dragged, before)) << "dragging the frame's corner changed the window";

    const POINT maximise = NonClientPoint(window, HTMAXBUTTON);
    ASSERT_GE(maximise.x, 0) << "no maximise button";
    ClickAt(maximise);
    ASSERT_TRUE(WaitFor([&] { return IsZoomed(window) != 0; }, 5s)) << "not maximised";
    RECT client{};
    // A loaded machine may take a while to paint the larger window out to its edge.
    const auto paintedToTheRightEdge = [&] {
        GetClientRect(window, &client);
        const RECT column{0, 0, 1, client.bottom};
        const Capture edge = CaptureScreen(program.OnScreen({client.right - 1, 0, client.right, client.bottom}));
        return client.bottom > 0 && OnScreen(edge, column) * 2 >= client.bottom &&
               std::none_of(edge.pixels.begin(), edge.pixels.end(), [](unsigned px) { return px == 0; });
    };
    EXPECT_TRUE(WaitFor(paintedToTheRightEdge, 5s)) << "the maximised window was not painted to its right edge";
    Pause(300ms);
    // The header's green in its top-left corner: where the rectangle says, or
    // displaced by as much as the frame reaches past the screen's corner.
    RECT outer{};
    GetWindowRect(window, &outer);
    const POINT reach{std::max(0L, GetSystemMetrics(SM_XVIRTUALSCREEN) - outer.left),
                      std::max(0L, GetSystemMetrics(SM_YVIRTUALSCREEN) - outer.top)};
    if (CaptureScreen(program.OnScreen({0, 0, 1, 1})).At(0, 0) != kPanelGreen) program.ShownDisplaced(reach);
    GetClientRect(window, &client);
    EXPECT_GT(client.right, layout.ClientWidth());
    ExpectStripsAndButtons(program, layout);
    const Capture shot = CaptureScreen(program.OnScreen(client));
    ExpectOpaqueCreditLabel(shot, layout);
    // The picture keeps its place 958 pixels from the header's left: something
    // is drawn there, and the header right of it is plain green.
    const RECT picture = PictureArea(layout);
    EXPECT_GE(OnScreen(shot, picture), 60 * 65 / 2) << "the picture's place is off the screen: " << Show(picture);
    EXPECT_LT(Count(shot, picture, kPanelGreen), 60 * 65 / 2) << "no picture at " << Show(picture);
    EXPECT_TRUE(AllOf(shot, {picture.right, 0, picture.right + 60, layout.HeaderHeight()}, kPanelGreen))
        << "right of the picture";
    EXPECT_EQ(TimeDisplay(program, layout).Read(), L"1:00");

    const POINT restore = NonClientPoint(window, HTMAXBUTTON);
    ASSERT_GE(restore.x, 0) << "no restore button";
    ClickAt(restore);
    ASSERT_TRUE(WaitFor([&] { return !IsZoomed(window); }, 5s)) << "not restored";
    program.ShownDisplaced({0, 0});
    Pause(300ms);
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_TRUE(SameRect(after, before)) << "the window's place after restoring";
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, layout.ClientWidth());
    EXPECT_EQ(client.bottom, layout.ClientHeight());
    ExpectStripsAndButtons(program, layout);
    EXPECT_EQ(TimeDisplay(program, layout).Read(), L"1:00");
}

} // namespace

// The version of Windows that a prefix's row tells Wine to report
// (tests/e2e/prefixes.txt), as any program in the prefix reads it: the row
// would test nothing if Wine went on reporting its own default.
TEST(Prefix, ReportsTheWindowsVersionItsRowGives) {
    const char* wanted = std::getenv("ZEMBRIK_E2E_WINDOWS");
    if (!wanted || !*wanted) GTEST_SKIP() << "the prefix's row names no version of Windows";
    using GetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto get = reinterpret_cast<GetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(get, nullptr);
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_EQ(get(&v), 0);
    const std::string seen = std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) + "." +
                             std::to_string(v.dwBuildNumber);
    EXPECT_EQ(seen, wanted);
}
