// The label on Win32: a windowless text drawn on its parent.
#include <windows.h>

#include <memory>

#include "../Label.h"
#include "../Layout.h"
#include "Kinds.h"
#include "Native.h"

namespace vcl::win32 {
namespace {

// The label's font, made again when the label's font changed.
HFONT LabelFont(LabelNative& native, const TControl& label) {
    if (!native.font || !(native.fontKey == label.Font())) {
        native.font = CreateFontFor(label.Font());
        native.fontKey = label.Font();
        native.lineHeight = 0;
    }
    return native.font.get();
}

class Label final : public ControlKind {
public:
    // Whether a label paints its own ground is settled once, with the
    // windows, not at each label's first paint.
    void Prepare(TComponent& label, bool visualStyles) const override {
        auto native = std::make_unique<LabelNative>();
        native->opaque = !visualStyles;
        label.Native = std::move(native);
    }

    // A label that painted its background loses it once styles are in use.
    void StylesChanged(TComponent& label, bool visualStyles) const override {
        if (auto* native = RecordAs<LabelNative>(label.Native.get()); native && visualStyles) {
            native->opaque = false;
        }
    }

    void Paint(HDC dc, TControl& control) const override {
        auto& label = static_cast<TLabel&>(control);
        auto* native = RecordAs<LabelNative>(label.Native.get());
        if (!native) return;
        const TRect b = label.BoundsRect();
        const RECT r{b.Left, b.Top, b.Right, b.Bottom};
        SavedDC saved(dc);
        IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
        if (!label.Transparent && native->opaque) FillSolid(dc, r, ToColorRef(label.Color()));
        SelectGuard select(dc, LabelFont(*native, label));
        // The line's height is the font's, asked once: a tick paints in
        // several bands, and each question costs as much as a measure.
        if (native->lineHeight == 0) {
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, &tm);
            native->lineHeight = tm.tmHeight;
        }
        const int lineHeight = native->lineHeight;
        RECT text = r;
        switch (label.Layout) {
        case TTextLayout::tlTop: break;
        case TTextLayout::tlCenter: text.top = r.top + CenteredTextTop(b.Height(), lineHeight); break;
        case TTextLayout::tlBottom: text.top = r.bottom - lineHeight; break;
        }
        text.bottom = text.top + lineHeight;
        // The caption is measured with the same line format (System_win.cpp).
        const UINT format = LineFormat(label.ShowAccelChar) | DT_NOCLIP | DT_TOP | HorizontalFormat(label.Alignment);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ToColorRef(label.Font().Color));
        DrawTextW(dc, label.Caption().c_str(), static_cast<int>(label.Caption().size()), &text, format);
    }

    // A plain caption is one opaque ExtTextOut of the characters that reach
    // the area, where Paint's DrawText puts them: the area's ground and their
    // glyphs in one pass.
    bool PaintWhole(HDC dc, TControl& control, const RECT& area, COLORREF ground) const override {
        auto& label = static_cast<TLabel&>(control);
        auto* native = RecordAs<LabelNative>(label.Native.get());
        const auto run = label.PlainCaptionRun(TRect{area.left, area.top, area.right, area.bottom});
        if (!native || !run) return false;
        const COLORREF back = !label.Transparent && native->opaque ? ToColorRef(label.Color()) : ground;
        SelectGuard select(dc, LabelFont(*native, label));
        const COLORREF oldBack = SetBkColor(dc, back);
        const COLORREF oldText = SetTextColor(dc, ToColorRef(label.Font().Color));
        const wchar_t* text = label.Caption().c_str() + run->start;
        const BOOL drawn = ExtTextOutW(dc, run->left, run->top, ETO_OPAQUE | ETO_CLIPPED, &area, text,
                                       static_cast<UINT>(run->count), nullptr);
        SetTextColor(dc, oldText);
        SetBkColor(dc, oldBack);
        return drawn != FALSE;
    }
};

} // namespace

const ControlKind& LabelKind() {
    static const Label kind;
    return kind;
}

} // namespace vcl::win32
