// What the window should look like in the running prefix, worked out from the
// prefix's font and resolution alone, and what the time display shows.
#pragma once

#include <gtest/gtest.h>

#include "Driver.h"
#include "TimeTexts.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace e2e {

// The window's texts, as the window description has them: its title, the
// header's caption (leading space included) and the credit line in the header.
// NOLINTBEGIN(cert-err58-cpp): should one fail to allocate before main, the run fails.
inline const std::wstring kTitle = L"Ruvo\u6559\u6750";
inline const std::wstring kHeaderCaption = L" \u4e00\u5206\u9418\u5012\u6578\u8a08\u6642\u5668";
inline const std::wstring kCredit = L"\u3000\u8a2d\u8a08\uff1aRuvo\u6559\u6750\u5de5\u4f5c\u5ba4";
// NOLINTEND(cert-err58-cpp)

// The design numbers (at 96 pixels per inch, digit height 13) as they come
// out in this prefix: when the measured digit height T is not 13, every edge
// is scaled by T / 13 and rounded, and so is every font's size in points.
//
// Where the system scales the window of a program that declares no awareness
// of display scaling (ZEMBRIK_E2E_SCREEN_PPI names the screen's true
// resolution), the program is told 96 pixels per inch and lays itself out
// for that, and the system enlarges the finished window by screenPpi / ppi:
// the numbers here are then the program's own, and OnScreen gives the
// screen's pixels, in which the driver observes.
struct ExpectedLayout {
    int t = 13;         // measured height of the digit 0 in the window's own font
    int ppi = 96;       // logical resolution reported to the program
    int screenPpi = 96; // the screen's resolution, as the driver sees it

    static ExpectedLayout ForThisPrefix();

    bool Scaled() const { return screenPpi != ppi; }
    // A coordinate of the program's window in the screen's pixels.
    int OnScreen(int v) const { return Scaled() ? ScaleRound(v, screenPpi, ppi) : v; }
    RECT OnScreen(const RECT& r) const { return {OnScreen(r.left), OnScreen(r.top), OnScreen(r.right), OnScreen(r.bottom)}; }

    // A design coordinate (an edge, not a width) in this prefix.
    int S(int designEdge) const { return t == 13 ? designEdge : ScaleRound(designEdge, t, 13); }
    // A stored font height (negative: em height in pixels) in this prefix.
    int FontHeight(int stored) const;

    int ClientWidth() const { return S(1018); }
    int ClientHeight() const { return S(739); }
    int HeaderHeight() const { return S(89); }
    int FooterHeight() const { return S(739) - S(627); }
    // In the window's client area, for a client area of the given size.
    RECT Header(int clientWidth) const { return {0, 0, clientWidth, HeaderHeight()}; }
    RECT Footer(int clientWidth, int clientHeight) const {
        return {0, clientHeight - FooterHeight(), clientWidth, clientHeight};
    }
    RECT TimeDisplay(int clientWidth, int clientHeight) const {
        return {0, HeaderHeight(), clientWidth, clientHeight - FooterHeight()};
    }
    // Buttons in the footer's client area, for a footer of the given width.
    RECT Reset() const { return {0, 0, S(289), FooterHeight()}; }
    RECT Start() const { return {S(289), 0, S(578), FooterHeight()}; }
    RECT Close(int footerWidth) const { return {footerWidth - (S(1018) - S(729)), 0, footerWidth, FooterHeight()}; }
    // The header picture's top-left corner in the header's client area.
    POINT Image() const { return {S(958), S(24)}; }
};

// A font the program uses, made the same way ("Tahoma", regular, default charset).
class Font {
public:
    explicit Font(int height, const wchar_t* face = L"Tahoma");
    // A font as the system describes one (the caption font, say).
    explicit Font(const LOGFONTW& description);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    HFONT Get() const { return font_; }
    SIZE Measure(const std::wstring& text) const;

private:
    HFONT font_;
};

// A rectangle as "(left, top)-(right, bottom)", a colour as "#RRGGBB".
std::string Show(const RECT& r);
std::string Hex(unsigned rgb);
bool Inside(const RECT& r, int x, int y);

// Every pixel of the rectangle (in the capture's coordinates) has the colour,
// except those for which `skip` holds. Pixels off the screen are not
// compared, but at least half of those looked at must be on it: a rectangle
// that the screen does not show, or an empty one, compares nothing and fails.
testing::AssertionResult AllOf(const Capture& c, const RECT& r, unsigned colour,
                               const std::function<bool(int, int)>& skip = nullptr);

// A picture drawn by the driver in memory, 0x00RRGGBB per pixel like Capture.
Capture Render(int width, int height, unsigned background, const std::function<void(HDC)>& paint);

// The client rectangle of a window as its own program sees it.
RECT ProgramClientRect(HWND hwnd);

// Reads which time the program's display shows. Every text the display can
// show ("1:00", and 0:59 … 0:00) is drawn the way the program draws it
// (TimeTexts.h) and compared pixel for pixel with the screen.
//
// Where the system enlarges the window, it resamples the program's picture
// (smoothly, not by repeating pixels), so that no picture drawn at the
// program's size matches the screen's pixel for pixel. The screen's pixels
// are then averaged back onto the program's own pixels (each program pixel
// from the screen pixels whose centres it covers), and a pixel counts as
// different only where one picture has ink and the other ground: their
// colours lie more than half the contrast of blue on white apart. The text
// read is the one that differs in almost no pixels (a hundredth of the
// text's ink) while every other differs in many, with no ink around it.
class TimeDisplay {
public:
    TimeDisplay(const Program& program, const ExpectedLayout& layout);
    // The text shown, or a description starting with "?" when the display
    // matches none of them.
    std::wstring Read() const;
    // Waits until the display shows the text; false after the time-out.
    bool WaitFor(const std::wstring& text, std::chrono::milliseconds timeout) const;
    // Whether the display shows the text all through the period.
    testing::AssertionResult Holds(const std::wstring& text, std::chrono::milliseconds period) const;
    // Watches the display until it shows something other than `shown`;
    // returns what it shows then and the milliseconds from `since` until that
    // was seen (after the time-out: `shown` itself).
    std::pair<std::wstring, long long> NextChange(const std::wstring& shown, Clock::time_point since,
                                                  std::chrono::milliseconds timeout = 5s) const;

    static const std::vector<std::wstring>& Texts();

private:
    const TimeTexts& For(int width, int height) const;
    // The display's rectangle in the program's client area, as the program sees it.
    RECT Area() const;
    // The display's pixels in the program's own pixels.
    Capture Shot(const RECT& area) const;

    const Program& program_;
    ExpectedLayout layout_;
    // The text read last, where the next reading starts looking.
    mutable size_t last_ = 0;
};

} // namespace e2e
