// What the driver sees of the screen: its pixels, grabbed on demand, and the
// moments they changed, from the damage listener's log.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct Capture {
    int width = 0, height = 0;
    std::vector<unsigned> pixels; // 0xRRGGBB
    bool operator==(const Capture& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
};

// Copies a screen rectangle through a reusable DIB.
class Grabber {
public:
    explicit Grabber(const RECT& r);
    ~Grabber();
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;
    Capture Grab();

private:
    RECT r_;
    int w_, h_;
    HDC screen_, mem_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    void* bits_ = nullptr;
};

// Milliseconds on the performance counter, which under Wine reads Linux's
// CLOCK_MONOTONIC_RAW, the damage listener's clock.
double NowMs();

// The moments at which the pixels in a screen rectangle changed after a given
// moment, from the damage listener's log ("ms x y w h" per line). Rectangles
// drawn less than 200 ms apart belong to one change.
std::vector<double> ChangesIn(const std::wstring& log, const RECT& area, double after);
