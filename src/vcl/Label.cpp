#include "Label.h"

#include "Platform.h"

namespace {

const std::pair<const wchar_t*, TTextLayout> kLayouts[] = {
    {L"tlTop", TTextLayout::tlTop}, {L"tlCenter", TTextLayout::tlCenter}, {L"tlBottom", TTextLayout::tlBottom}};

} // namespace

TLabel::TLabel(TComponent* owner) : TControl(owner) {
    parentColor_ = true;
}

void TLabel::SetCaption(const std::wstring& caption) {
    if (caption == caption_) return;
    const TRect before = BoundsRect();
    const TRect oldText = TextArea(caption_);
    caption_ = caption;
    AdjustBounds();
    if (BoundsRect() == before) {
        // Only the text changes: what the old one covered and the new one will
        // is painted again, not the whole label (the time display is large).
        Invalidate(vcl::UnionRect(oldText, TextArea(caption_)));
    } else {
        Invalidate();
    }
    vcl::platform::AccessibleNameChanged(*this);
}

vcl::platform::TextSize TLabel::Measure(const std::wstring& text) const {
    if (!measured_.valid || measured_.text != text || !(measured_.font == Font())) {
        measured_ = {text, Font(), vcl::platform::MeasureText(Font(), text), true};
    }
    return measured_.size;
}

TRect TLabel::TextArea(const std::wstring& text) const {
    const auto size = Measure(text);
    const TRect b = BoundsRect();
    int left = b.Left;
    if (Alignment == TAlignment::taCenter) left = b.Left + (b.Width() - size.cx) / 2;
    else if (Alignment == TAlignment::taRightJustify) left = b.Right - size.cx;
    int top = b.Top;
    if (Layout == TTextLayout::tlCenter) top = b.Top + vcl::CenteredTextTop(b.Height(), size.cy);
    else if (Layout == TTextLayout::tlBottom) top = b.Bottom - size.cy;
    // Glyphs may ink a little beyond their advance (side bearings, overhang)
    // and their line; a quarter of the line height holds that with room.
    const int margin = size.cy / 4 + 1;
    const TRect line{left - margin, top - margin, left + size.cx + margin, top + size.cy + margin};
    return vcl::IntersectRect(line, b);
}

void TLabel::AdjustBounds() {
    // A label that fills its parent's client area keeps that size whatever it shows.
    if (Loading() || !AutoSize || Align() == TAlign::alClient) return;
    const auto size = Measure(caption_);
    TRect r = BoundsRect();
    if (Alignment == TAlignment::taRightJustify) {
        r.Left = r.Right - size.cx;
    } else {
        r.Right = r.Left + size.cx;
    }
    r.Bottom = r.Top + size.cy;
    if (Align() == TAlign::alNone) {
        SetBounds(r);
        return;
    }
    // Docking decides what the alignment fixes: keep the docked edges.
    TRect docked = BoundsRect();
    if (Align() == TAlign::alLeft || Align() == TAlign::alRight) {
        docked.Left = r.Left;
        docked.Right = r.Right;
    } else if (Align() == TAlign::alTop || Align() == TAlign::alBottom) {
        docked.Top = r.Top;
        docked.Bottom = r.Bottom;
    }
    SetBounds(docked);
    if (Parent()) Parent()->AlignControls();
}

void TLabel::ReadProperty(const std::wstring& name, const vcl::DescValue& v,
                          vcl::DescriptionContext& context) {
    if (name == L"Alignment") {
        Alignment = vcl::AlignmentValue(v);
    } else if (name == L"Layout") {
        Layout = vcl::EnumValue(v, kLayouts, L"text layout");
    } else if (name == L"AutoSize") {
        AutoSize = vcl::BooleanValue(v);
    } else if (name == L"Transparent") {
        Transparent = vcl::BooleanValue(v);
    } else {
        TControl::ReadProperty(name, v, context);
    }
}
