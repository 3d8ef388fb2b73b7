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
// grows: at most as many pixels as 64 rows of the window at its designed
// width, and at least 64 rows. A narrow area (a tick's digit) then takes few
// bands: each band draws the text again and copies itself to the screen.
constexpr int kBandPixels = 1018 * 64;
constexpr int kMinBandHeight = 64;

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
    FillSolid(dc, RECT{client.Left, client.Top, client.Right, client.Bottom}, ToColorRef(control.Color()));
    KindOf(control).Paint(dc, control);
    for (TControl* c : control.Controls()) {
        if (c->Visible() && !c->IsWindowed()) KindOf(*c).Paint(dc, *c);
    }
}

void PaintBuffered(HWND hwnd, TWinControl& control) {
    const PaintScope paint(hwnd);
    HDC dc = paint.Dc();
    const RECT& p = paint.Area();
    const int w = p.right - p.left;
    const int h = p.bottom - p.top;
    if (!dc || w <= 0 || h <= 0) return;
    const int band = std::min(h, std::max(kMinBandHeight, kBandPixels / w));
    UniqueDC mem(CreateCompatibleDC(dc));
    UniqueBitmap bitmap(CreateCompatibleBitmap(dc, w, band));
    if (!mem || !bitmap) {
        PaintContent(dc, control);
        return;
    }
    SelectGuard select(mem.get(), bitmap.get());
    for (int top = p.top; top < p.bottom; top += band) {
        SetViewportOrgEx(mem.get(), -p.left, -top, nullptr);
        PaintContent(mem.get(), control);
        BitBlt(dc, p.left, top, w, std::min<int>(band, p.bottom - top), mem.get(), p.left, top, SRCCOPY);
    }
}

} // namespace vcl::win32
