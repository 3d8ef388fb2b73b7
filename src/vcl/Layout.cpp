/*
 * Computes positions and sizes on plain integers, keeping no state between calls. Docking hands
 * each aligned item a strip of the space still free and shrinks that space; the scaling functions
 * all go through ScaleRound, so they share one rounding rule. Divisors must not be zero.
 */
#include "Layout.h"

#include <algorithm>
#include <cmath>

namespace vcl {

void DockChildren(const TRect& client, std::vector<DockItem>& items) {
    // What is left of the client area: in a 100 by 80 client, a top item 20 high leaves rows 20 to
    // 80, so a left item 30 wide becomes {0, 20, 30, 80}.
    TRect rest = client;
    static const TAlign order[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                                   TAlign::alClient};
    for (const TAlign align : order) {
        std::vector<std::size_t> group;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].align == align) group.push_back(i);
        }
        // Nearer their edge first, ties in list order.
        const auto nearer = [&](std::size_t a, std::size_t b) {
            const TRect& ra = items[a].bounds;
            const TRect& rb = items[b].bounds;
            switch (align) {
            case TAlign::alTop: return ra.Top < rb.Top;
            case TAlign::alBottom: return ra.Bottom > rb.Bottom;
            case TAlign::alLeft: return ra.Left < rb.Left;
            case TAlign::alRight: return ra.Right > rb.Right;
            default: return false;
            }
        };
        StableSort(group, nearer);
        for (const std::size_t i : group) {
            TRect& r = items[i].bounds;
            const int w = r.Width();
            const int h = r.Height();
            switch (align) {
            case TAlign::alTop:
                r = {rest.Left, rest.Top, rest.Right, rest.Top + h};
                rest.Top = r.Bottom;
                break;
            case TAlign::alBottom:
                r = {rest.Left, rest.Bottom - h, rest.Right, rest.Bottom};
                rest.Bottom = r.Top;
                break;
            case TAlign::alLeft:
                r = {rest.Left, rest.Top, rest.Left + w, rest.Bottom};
                rest.Left = r.Right;
                break;
            case TAlign::alRight:
                r = {rest.Right - w, rest.Top, rest.Right, rest.Bottom};
                rest.Right = r.Left;
                break;
            // Client items do not shrink the rest, so several of them get the same rectangle.
            default:
                r = rest;
                break;
            }
            // A strip never has a negative size, however small the container.
            r.Right = std::max(r.Right, r.Left);
            r.Bottom = std::max(r.Bottom, r.Top);
        }
    }
}

int ScaleRound(long long value, int m, int d) {
    const long long num = value * m;
    const long long q = num / d;
    const long long rem = num % d;
    // Round half away from zero.
    if (2 * std::llabs(rem) >= std::llabs(static_cast<long long>(d))) {
        // The sign comes from num and d because q may be 0: -1 * 1 / 2 has q 0 and rem -1, and
        // gives -1.
        return static_cast<int>(q + ((num < 0) != (d < 0) ? -1 : 1));
    }
    return static_cast<int>(q);
}

TRect ScaleRect(const TRect& r, int m, int d) {
    // Scaling edges rather than sizes keeps touching rectangles touching, though widths can vary:
    // at 3 / 2, edges 1 and 2 become 2 and 3, but 2 and 3 become 3 and 5.
    return {ScaleRound(r.Left, m, d), ScaleRound(r.Top, m, d), ScaleRound(r.Right, m, d),
            ScaleRound(r.Bottom, m, d)};
}

int ScaleFontHeight(int height, int m, int d, int ppi) {
    if (height >= 0) return ScaleRound(height, m, d);
    // At 96 ppi and 120 / 96, height -11 is 8.25 points, rounded to 8, scaled to 10, and returned
    // as -13.
    const int points = ScaleRound(-static_cast<long long>(height), 72, ppi);
    const int scaled = ScaleRound(points, m, d);
    return -ScaleRound(scaled, ppi, 72);
}

Point CenteredPosition(int width, int height, int screenWidth, int screenHeight, int virtualLeft,
                       int virtualTop) {
    Point p{(screenWidth - width) / 2, (screenHeight - height) / 2};
    p.x = std::max(p.x, virtualLeft);
    p.y = std::max(p.y, virtualTop);
    return p;
}

std::size_t CycleNext(std::size_t current, std::size_t n, bool forward) {
    if (n == 0) return npos;
    if (current >= n) return forward ? 0 : n - 1;
    // Adding n before subtracting keeps the unsigned value from wrapping below zero: from 0 of 3,
    // going back gives 2.
    return forward ? (current + 1) % n : (current + n - 1) % n;
}

TRect UnionRect(const TRect& a, const TRect& b) {
    // An empty rectangle is skipped so that its coordinates cannot stretch the result.
    if (a.Width() <= 0 || a.Height() <= 0) return b;
    if (b.Width() <= 0 || b.Height() <= 0) return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

TRect IntersectRect(const TRect& a, const TRect& b) {
    const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
    if (r.Width() <= 0 || r.Height() <= 0) return {};
    return r;
}

} // namespace vcl
