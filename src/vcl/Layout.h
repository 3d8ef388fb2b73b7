// Layout arithmetic of the window: docking, scaling, placement, text
// placement and the keyboard's tab cycle. Pure functions on plain values.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace vcl {

struct TRect {
    int Left = 0;   // first column inside
    int Top = 0;    // first row inside
    int Right = 0;  // first column outside
    int Bottom = 0; // first row outside
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect& o) const {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
};

inline TRect Bounds(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

// The smallest rectangle holding both (an empty one holds nothing).
TRect UnionRect(const TRect& a, const TRect& b);
// The part of a that lies inside b; empty (all zero) when they do not meet.
TRect IntersectRect(const TRect& a, const TRect& b);

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// One child as docking sees it: its alignment and current rectangle.
struct DockItem {
    TAlign align = TAlign::alNone; // how the child docks
    TRect bounds;                  // its rectangle in the container, updated in place
};

// Docks items within the container's client rectangle: first the top-docked,
// then bottom, left, right and client ones; among the same alignment those
// nearer their edge first, ties by list order. Undocked items keep their place.
void DockChildren(const TRect& client, std::vector<DockItem>& items);

// value * m / d rounded to the nearest integer, halves away from zero.
int ScaleRound(long long value, int m, int d);

// A rectangle scaled by m / d edge by edge.
TRect ScaleRect(const TRect& r, int m, int d);

// A stored font height (negative: em height in pixels) scaled by m / d the way
// a font size in points is: to whole points at ppi, scaled, rounded, and back.
int ScaleFontHeight(int height, int m, int d, int ppi);

// Left and top of a window of the given outer size centred on the primary
// screen, divisions truncated, then clamped to the virtual desktop's top-left.
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};
Point CenteredPosition(int width, int height, int screenWidth, int screenHeight,
                       int virtualLeft, int virtualTop);

// Top offset of a vertically centred text line of the given height in a box.
inline int CenteredTextTop(int boxHeight, int lineHeight) {
    return (boxHeight - lineHeight) / 2;
}

// Sorts a short list stably: equal entries keep their order. An insertion
// sort, small in code, for the handful of controls a container has.
template <class T, class Less>
void StableSort(std::vector<T>& items, Less less) {
    for (std::size_t k = 1; k < items.size(); ++k) {
        for (std::size_t j = k; j > 0 && less(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
    }
}

// The next (or previous) entry of a cycle of n entries, wrapping around.
// An unknown current entry (npos) goes to the first (or last).
std::size_t CycleNext(std::size_t current, std::size_t n, bool forward);
constexpr std::size_t npos = static_cast<std::size_t>(-1);

} // namespace vcl
