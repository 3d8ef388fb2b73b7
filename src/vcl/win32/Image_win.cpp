// The image on Win32: a windowless picture blended onto its parent.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "../Image.h"
#include "Kinds.h"
#include "Native.h"

namespace vcl::win32 {
namespace {

// The picture as a 32-bit top-down bitmap with premultiplied alpha, as
// AlphaBlend takes it; null when the system refuses one.
UniqueBitmap PremultipliedBitmap(HDC dc, const TGraphic& graphic) {
    const int w = graphic.Width();
    const int h = graphic.Height();
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return {};
    const auto& src = graphic.Pixels();
    auto* dst = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i + 3 < src.size() && i < static_cast<std::size_t>(w) * h * 4; i += 4) {
        const unsigned a = src[i + 3];
        dst[i + 0] = static_cast<std::uint8_t>((src[i + 0] * a + 127) / 255);
        dst[i + 1] = static_cast<std::uint8_t>((src[i + 1] * a + 127) / 255);
        dst[i + 2] = static_cast<std::uint8_t>((src[i + 2] * a + 127) / 255);
        dst[i + 3] = static_cast<std::uint8_t>(a);
    }
    return bitmap;
}

class Image final : public ControlKind {
public:
    void Paint(HDC dc, TControl& control) const override {
        auto& image = static_cast<TImage&>(control);
        const TGraphic* graphic = image.Picture.Graphic();
        if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0) return;
        auto* native = RecordAs<ImageNative>(image.Native.get());
        if (!native) {
            image.Native = std::make_unique<ImageNative>();
            native = static_cast<ImageNative*>(image.Native.get());
        }
        if (native->source != graphic || !native->bitmap || !native->dc) {
            // The picture stays selected into a memory DC of its own, made
            // with it: a paint then costs only the blend.
            native->dc.reset();
            native->bitmap = PremultipliedBitmap(dc, *graphic);
            if (!native->bitmap) return;
            native->dc.reset(CreateCompatibleDC(dc));
            if (!native->dc) return;
            SelectObject(native->dc.get(), native->bitmap.get());
            native->source = graphic;
        }
        const int w = graphic->Width();
        const int h = graphic->Height();
        HDC mem = native->dc.get();
        const TRect b = image.BoundsRect();
        SavedDC saved(dc);
        IntersectClipRect(dc, b.Left, b.Top, b.Right, b.Bottom);
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        GdiAlphaBlend(dc, b.Left, b.Top, w, h, mem, 0, 0, w, h, blend);
    }
};

} // namespace

const ControlKind& ImageKind() {
    static const Image kind;
    return kind;
}

} // namespace vcl::win32
