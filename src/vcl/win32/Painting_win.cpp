// Painting a window of the layer: its ground, its own content and the
// windowless controls on it, composed off screen band by band.
#include <windows.h>

#include <algorithm>

#include "../Control.h"
#include "Kinds.h"
#include "Native.h"

namespace vcl::win32 {
namespace {

// The back buffer holds a band of the area to paint: each band is composed
// off screen and copied at once, so a changing display never shows a
// half-drawn state, and the buffer stays small however large the window
// grows: at most as many pixels as 160 rows of the window at its designed
// width, and at least 64 rows. A tick's changed digit then takes one band,
// painted once. The buffer is kept from paint to paint while the paints are
// as wide (a tick's digits, or the window): making a memory DC and a bitmap
// costs calls into the system.
constexpr int kBandPixels = 1018 * 160;
constexpr int kMinBandHeight = 64;

struct BackBuffer {
    UniqueDC dc;
    UniqueBitmap bitmap;
    HGDIOBJ original = nullptr; // the memory DC's own bitmap, selected back before ours goes
    int width = 0, height = 0;

    // A buffer for bands of w pixels across an area h rows high, compatible
    // with the window's DC; null if the system has none to give.
    HDC Fit(HDC windowDc, int w, int h) {
        const int rows = std::min(h, std::max(kMinBandHeight, kBandPixels / w));
        if (dc && bitmap && w == width && rows <= height) return dc.get();
        const int want = rows;
        // The old buffer goes first, so that two are never held at once.
        if (dc && original) SelectObject(dc.get(), original);
        bitmap.reset();
        width = height = 0;
        UniqueBitmap grown(CreateCompatibleBitmap(windowDc, w, want));
        if (!grown) return nullptr;
        if (!dc) {
            dc.reset(CreateCompatibleDC(windowDc));
            if (!dc) return nullptr;
        }
        const HGDIOBJ previous = SelectObject(dc.get(), grown.get());
        if (!original) original = previous;
        bitmap = std::move(grown);
        width = w;
        height = want;
        return dc.get();
    }
    ~BackBuffer() {
        if (dc && original) SelectObject(dc.get(), original);
    }
};

BackBuffer& Buffer() {
    static BackBuffer buffer;
    return buffer;
}

bool Overlaps(const TRect& b, const RECT& r) {
    return b.Left < r.right && r.left < b.Right && b.Top < r.bottom && r.top < b.Bottom;
}

} // namespace

UINT HorizontalFormat(TAlignment alignment) {
    switch (alignment) {
    case TAlignment::taCenter: return DT_CENTER;
    case TAlignment::taRightJustify: return DT_RIGHT;
    default: return DT_LEFT;
    }
}

void FillSolid(HDC dc, const RECT& r, COLORREF color) {
    const COLORREF old = SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

void PaintContent(HDC dc, TWinControl& control) {
#ifdef ZEMBRIK_TEST_HOOKS
    if (FileBesideProgram(L"refuse-paint")) throw Exception(L"Painting failed");
#endif
    const TRect client = control.ClientRect();
    RECT area{client.Left, client.Top, client.Right, client.Bottom};
    // Only what reaches the area being painted is drawn.
    RECT clip;
    if (const int kind = GetClipBox(dc, &clip); kind == SIMPLEREGION || kind == COMPLEXREGION) {
        IntersectRect(&area, &area, &clip);
    }
    FillSolid(dc, area, ToColorRef(control.Color()));
    KindOf(control).Paint(dc, control);
    for (TControl* c : control.Controls()) {
        if (c->Visible() && !c->IsWindowed() && Overlaps(c->BoundsRect(), area)) KindOf(*c).Paint(dc, *c);
    }
}

void PaintBuffered(HWND hwnd, TWinControl& control) {
    const PaintScope paint(hwnd);
    HDC dc = paint.Dc();
    const RECT& p = paint.Area();
    const int w = p.right - p.left;
    const int h = p.bottom - p.top;
    if (!dc || w <= 0 || h <= 0) return;
    BackBuffer& buffer = Buffer();
    HDC mem = buffer.Fit(dc, w, h);
    if (!mem) {
        PaintContent(dc, control);
        return;
    }
    for (int top = p.top; top < p.bottom; top += buffer.height) {
        const int rows = std::min(buffer.height, static_cast<int>(p.bottom) - top);
        SetViewportOrgEx(mem, -p.left, -top, nullptr);
        // Each band draws only within itself: the controls outside it are passed by.
        SavedDC saved(mem);
        IntersectClipRect(mem, p.left, top, p.right, top + rows);
        PaintContent(mem, control);
        BitBlt(dc, p.left, top, w, rows, mem, p.left, top, SRCCOPY);
    }
}

} // namespace vcl::win32
