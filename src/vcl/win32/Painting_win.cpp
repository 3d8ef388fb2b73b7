// Painting a window of the layer: its ground, its own content and the
// windowless controls on it, composed off screen band by band.
#include <windows.h>

#include <algorithm>

#include "../Forms.h"
#include "Kinds.h"
#include "Native.h"

namespace vcl::win32 {
namespace {

// The back buffer holds a band of the area to paint: each band is composed
// off screen and copied at once, so a changing display never shows a
// half-drawn state, and the buffer stays small however large the window
// grows: at most as many pixels as 160 rows of the window at its designed
// width, and at least 64 rows. It only ever grows, and only as far as that
// allows: a paint that fits in it, however narrow, uses it as it is, in bands
// of its rows. Made once for its form's first paint, it then serves every
// paint that no one control can draw alone (PaintedAlone), whatever its
// width: making a memory bitmap costs its fresh pages (a tick's worth of
// paint again) and, under some systems, calls into the display driver.
constexpr int kBandPixels = 1018 * 160;
constexpr int kMinBandHeight = 64;

// The most rows a buffer w pixels wide may have.
int RowsFor(int w) {
    return std::max(kMinBandHeight, kBandPixels / w);
}

bool Overlaps(const TRect& b, const RECT& r) {
    return b.Left < r.right && r.left < b.Right && b.Top < r.bottom && r.top < b.Bottom;
}

bool Contains(const TRect& b, const RECT& r) {
    return b.Left <= r.left && r.right <= b.Right && b.Top <= r.top && r.bottom <= b.Bottom;
}

void FailWhenAskedTo() {
#ifdef ZEMBRIK_TEST_HOOKS
    if (FileBesideProgram(L"refuse-paint")) throw Exception(L"Painting failed");
#endif
}

// An area that lies within one windowless control and meets no other, on a
// window that draws nothing of its own, is painted by that control straight
// on the window in one call that sets every pixel of it (a tick of the time:
// the changed digits' ground and glyphs in one opaque text call), which
// reaches the screen as whole as a copy from the back buffer; true when it was.
bool PaintedAlone(HDC dc, TWinControl& control, const RECT& area) {
    if (KindOf(control).HasOwnContent()) return false;
    TControl* alone = nullptr;
    for (TControl* c : control.Controls()) {
        if (!c->Visible() || c->IsWindowed() || !Overlaps(c->BoundsRect(), area)) continue;
        if (alone) return false;
        alone = c;
    }
    return alone && Contains(alone->BoundsRect(), area) &&
           KindOf(*alone).PaintWhole(dc, *alone, area, ToColorRef(control.Color()));
}

} // namespace

HDC BackBuffer::Fit(HDC windowDc, int w, int h) {
    const int wide = std::max(w, width);
    const int rows = std::min(RowsFor(wide), std::max(h, height));
    if (dc && bitmap && wide == width && rows == height) return dc.get();
    // The old buffer goes first, so that two are never held at once.
    if (dc && original) SelectObject(dc.get(), original);
    bitmap.reset();
    width = height = 0;
    UniqueBitmap grown(CreateCompatibleBitmap(windowDc, wide, rows));
    if (!grown) return nullptr;
    if (!dc) {
        dc.reset(CreateCompatibleDC(windowDc));
        if (!dc) return nullptr;
    }
    const HGDIOBJ previous = SelectObject(dc.get(), grown.get());
    if (!original) original = previous;
    bitmap = std::move(grown);
    width = wide;
    height = rows;
    return dc.get();
}

void BackBuffer::Release() noexcept {
    if (dc && original) SelectObject(dc.get(), original);
    original = nullptr;
    bitmap.reset();
    dc.reset();
    width = height = 0;
}

UINT HorizontalFormat(TAlignment alignment) {
    switch (alignment) {
    case TAlignment::taCenter: return DT_CENTER;
    case TAlignment::taRightJustify: return DT_RIGHT;
    default: return DT_LEFT;
    }
}

// The DC's own brush takes the colour: no brush is made, and the fill is a
// plain one (an opaque ExtTextOut goes through the font's text path).
void FillSolid(HDC dc, const RECT& r, COLORREF color) {
    const COLORREF old = SetDCBrushColor(dc, color);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    SetDCBrushColor(dc, old);
}

namespace {

// The ground, the window's own content and the windowless controls on it,
// as far as they reach the DC's clipping.
void Compose(HDC dc, TWinControl& control) {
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

} // namespace

void PaintContent(HDC dc, TWinControl& control) {
    FailWhenAskedTo();
    Compose(dc, control);
}

namespace {

void PaintThroughBuffer(const PaintScope& paint, TWinControl& control) {
    HDC dc = paint.Dc();
    const RECT& p = paint.Area();
    const int w = p.right - p.left;
    const int h = p.bottom - p.top;
    if (!dc || w <= 0 || h <= 0) return;
    FailWhenAskedTo();
    if (PaintedAlone(dc, control, p)) return;
    // The buffer of the form the window lies on, which goes with the form's window.
    TCustomForm* form = FormOf(control);
    WindowNative* owner = form ? NativeWindow(*form) : nullptr;
    // Fitted to the form's whole client area, whichever window paints first
    // (a tick's paint needs none): one buffer then serves every later paint.
    const TRect all = form ? form->ClientRect() : TRect{};
    HDC mem = owner ? owner->buffer.Fit(dc, std::max(w, all.Width()), std::max(h, all.Height())) : nullptr;
    if (!mem) {
        Compose(dc, control);
        return;
    }
    const BackBuffer& buffer = owner->buffer;
    for (int top = p.top; top < p.bottom; top += buffer.height) {
        const int rows = std::min(buffer.height, static_cast<int>(p.bottom) - top);
        SetViewportOrgEx(mem, -p.left, -top, nullptr);
        // Each band draws only within itself: the controls outside it are passed by.
        SavedDC saved(mem);
        IntersectClipRect(mem, p.left, top, p.right, top + rows);
        Compose(mem, control);
        BitBlt(dc, p.left, top, w, rows, mem, p.left, top, SRCCOPY);
    }
}

} // namespace

void PaintBuffered(HWND hwnd, TWinControl& control) {
    const PaintScope paint(hwnd);
    try {
        PaintThroughBuffer(paint, control);
    } catch (...) {
        paint.Failed();
        throw;
    }
}

} // namespace vcl::win32
