/*
 * Captures a screen rectangle as pixels and finds in a log when a rectangle changed. A Grabber
 * creates its device contexts and bitmap once, and each Grab copies through them into a Capture of
 * its own.
 */
#include "Screen.h"

#include <cstdio>

#include "LinuxProcess.h"

Grabber::Grabber(const RECT& r) : r_(r), w_(r.right - r.left), h_(r.bottom - r.top) {
    screen_ = GetDC(nullptr);
    mem_ = CreateCompatibleDC(screen_);
    BITMAPINFO bmi{};
    // The negative height puts the top row first in memory, and 32 bits per pixel leave no padding
    // between rows.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w_, -h_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bitmap_ = CreateDIBSection(screen_, &bmi, DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = SelectObject(mem_, bitmap_);
}

Grabber::~Grabber() {
    // A bitmap cannot be deleted properly while selected into a device context, so the old one
    // goes back first.
    SelectObject(mem_, old_);
    DeleteObject(bitmap_);
    DeleteDC(mem_);
    ReleaseDC(nullptr, screen_);
}

Capture Grabber::Grab() {
    BitBlt(mem_, 0, 0, w_, h_, screen_, r_.left, r_.top, SRCCOPY);
    // GDI may batch drawing calls; the copy must be finished before bits_ is read directly.
    GdiFlush();
    Capture c{w_, h_, {}};
    const auto* p = static_cast<const unsigned*>(bits_);
    c.pixels.assign(p, p + static_cast<size_t>(w_) * h_);
    // Clears the unused high byte, so that comparing captures compares colours only.
    for (auto& px : c.pixels) px &= 0xFFFFFF;
    return c;
}

double NowMs() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

std::vector<double> ChangesIn(const std::wstring& log, const RECT& area, double after) {
    std::vector<double> changes;
    const std::string text = ReadSmallFile(log);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        double t = 0;
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(text.c_str() + pos, "%lf %d %d %d %d", &t, &x, &y, &w, &h) == 5 && t > after &&
            x < area.right && x + w > area.left && y < area.bottom && y + h > area.top) {
            // The gap counts from the start of the last recorded change: 1000, 1150 and 1250 ms
            // yield 1000 and 1250.
            if (changes.empty() || t - changes.back() > 200.0) changes.push_back(t);
        }
        pos = eol + 1;
    }
    return changes;
}
