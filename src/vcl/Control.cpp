#include "Control.h"

#include <algorithm>
#include <utility>

#include "Platform.h"

namespace {

const std::pair<const wchar_t*, TAlign> kAligns[] = {
    {L"alNone", TAlign::alNone}, {L"alTop", TAlign::alTop},     {L"alBottom", TAlign::alBottom},
    {L"alLeft", TAlign::alLeft}, {L"alRight", TAlign::alRight}, {L"alClient", TAlign::alClient},
};
const std::pair<const wchar_t*, TAlignment> kAlignments[] = {
    {L"taLeftJustify", TAlignment::taLeftJustify},
    {L"taRightJustify", TAlignment::taRightJustify},
    {L"taCenter", TAlignment::taCenter},
};
TColor ColorValue(const vcl::DescValue& v) {
    if (v.kind == vcl::DescValue::Kind::Integer && v.integer >= 0 && v.integer <= 0xFFFFFFFFll) {
        return static_cast<TColor>(v.integer);
    }
    TColor color = 0;
    if (v.kind == vcl::DescValue::Kind::Ident && vcl::ColorFromName(v.text, color)) return color;
    throw Exception(L"Invalid property value: a colour is expected");
}

// One setting of a font ("Font.Height": field "Height"); false when the font
// has no such field.
bool ReadFontProperty(TFont& font, const std::wstring& field, const vcl::DescValue& v) {
    if (field == L"Name") {
        font.Name = vcl::StringValue(v);
    } else if (field == L"Height") {
        const int h = vcl::IntegerValue(v);
        if (h < -2000 || h > 2000) throw Exception(L"Invalid property value: font height out of range");
        font.Height = h;
    } else if (field == L"Color") {
        font.Color = ColorValue(v);
    } else if (field == L"Charset") {
        font.Charset = v.kind == vcl::DescValue::Kind::Ident && v.text == L"DEFAULT_CHARSET" ? 1 : vcl::IntegerValue(v);
    } else if (field == L"Style") {
        const std::pair<const wchar_t*, bool*> styles[] = {
            {L"fsBold", &font.Bold}, {L"fsItalic", &font.Italic},
            {L"fsUnderline", &font.Underline}, {L"fsStrikeOut", &font.StrikeOut}};
        vcl::SetValue(v, styles, L"font style");
    } else {
        return false;
    }
    return true;
}

// Sizes and edges are kept within a range in which an edge plus a size, and
// both scaled by any factor the window's font can give, stay far from
// overflowing.
constexpr int kMaxExtent = 100000;

int NonNegative(const vcl::DescValue& v) {
    const int n = vcl::IntegerValue(v);
    if (n < 0 || n > kMaxExtent) throw Exception(L"Invalid property value: out of range");
    return n;
}

int Coordinate(const vcl::DescValue& v) {
    const int n = vcl::IntegerValue(v);
    if (n < -kMaxExtent || n > kMaxExtent) throw Exception(L"Invalid property value: out of range");
    return n;
}

} // namespace

TAlignment vcl::AlignmentValue(const DescValue& v) {
    return EnumValue(v, kAlignments, L"text alignment");
}

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
    LeaveParent();
}

void TControl::SetParent(TWinControl* parent) {
    LeaveParent();
    parent_ = parent;
    if (parent_) parent_->controls_.push_back(this);
}

void TControl::LeaveParent() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // When the whole window goes, or is still being read, nothing is shown
    // to update.
    if (Destroying() || Loading()) {
        parent_ = nullptr;
        return;
    }
    if (visible_) Invalidate();
    TWinControl* parent = std::exchange(parent_, nullptr);
    if (visible_ && align_ != TAlign::alNone) parent->AlignControls();
    while (parent->Parent()) parent = parent->Parent();
    parent->ControlRemoved(*this);
}

void TControl::SetBounds(const TRect& bounds) {
    if (bounds == bounds_) return;
    if (visible_ && !IsWindowed()) Invalidate();
    bounds_ = bounds;
    if (visible_ && !IsWindowed()) Invalidate();
    BoundsChanged();
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    Redock();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (!IsWindowed()) Invalidate();
    vcl::platform::StateChanged(*this);
    if (align_ != TAlign::alNone) Redock();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    vcl::platform::StateChanged(*this);
}

void TControl::Redock() {
    if (parent_ && !Loading()) parent_->AlignControls();
}

void TControl::SetCaption(const std::wstring& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    Invalidate();
}

TColor TControl::Color() const {
    if (parentColor_ && parent_) return parent_->Color();
    return color_;
}

const TFont& TControl::Font() const {
    if (parentFont_ && parent_) return parent_->Font();
    return font_;
}

void TControl::Invalidate() {
    vcl::platform::InvalidateArea(*this, bounds_);
}

void TControl::Invalidate(const TRect& part) {
    const TRect r = vcl::IntersectRect(part, bounds_);
    if (r.Width() > 0 && r.Height() > 0) vcl::platform::InvalidateArea(*this, r);
}

void TControl::ChangeScale(int m, int d, int ppi) {
    bounds_ = vcl::ScaleRect(bounds_, m, d);
    if (!parentFont_) font_.Height = vcl::ScaleFontHeight(font_.Height, m, d, ppi);
}

void TControl::ReadProperty(const std::wstring& name, const vcl::DescValue& v,
                            vcl::DescriptionContext& context) {
    if (name == L"Left") {
        bounds_ = vcl::Bounds(Coordinate(v), bounds_.Top, bounds_.Width(), bounds_.Height());
    } else if (name == L"Top") {
        bounds_ = vcl::Bounds(bounds_.Left, Coordinate(v), bounds_.Width(), bounds_.Height());
    } else if (name == L"Width") {
        bounds_.Right = bounds_.Left + NonNegative(v);
    } else if (name == L"Height") {
        bounds_.Bottom = bounds_.Top + NonNegative(v);
    } else if (name == L"Align") {
        align_ = vcl::EnumValue(v, kAligns, L"alignment");
    } else if (name == L"Caption") {
        caption_ = vcl::StringValue(v);
    } else if (name == L"Color") {
        color_ = ColorValue(v);
        parentColor_ = false;
    } else if (name == L"ParentColor") {
        parentColor_ = vcl::BooleanValue(v);
    } else if (name == L"ParentFont") {
        parentFont_ = vcl::BooleanValue(v);
    } else if (name == L"Visible") {
        visible_ = vcl::BooleanValue(v);
    } else if (name == L"Enabled") {
        enabled_ = vcl::BooleanValue(v);
    } else if (name.rfind(L"Font.", 0) == 0) {
        if (parentFont_) {
            // The first own font setting starts from the inherited font.
            if (parent_) font_ = parent_->Font();
            parentFont_ = false;
        }
        if (!ReadFontProperty(font_, name.substr(5), v)) TComponent::ReadProperty(name, v, context);
    } else {
        TComponent::ReadProperty(name, v, context);
    }
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // The system window goes with those of the controls on it; the controls
    // themselves stay, with their owner, without a parent.
    vcl::platform::DestroyWindowOf(*this);
    LeaveParent();
    for (TControl* c : controls_) c->parent_ = nullptr;
}

TRect TWinControl::ClientRect() const {
    return {0, 0, Width(), Height()};
}

void TWinControl::AlignControls() {
    std::vector<vcl::DockItem> items;
    std::vector<TControl*> docked;
    for (TControl* c : controls_) {
        if (!c->Visible() || c->Align() == TAlign::alNone) continue;
        items.push_back({c->Align(), c->BoundsRect()});
        docked.push_back(c);
    }
    vcl::DockChildren(ClientRect(), items);
    for (std::size_t i = 0; i < docked.size(); ++i) docked[i]->SetBounds(items[i].bounds);
}

void TWinControl::SetTabStop(bool tabStop) {
    if (tabStop == tabStop_) return;
    tabStop_ = tabStop;
    vcl::platform::StateChanged(*this);
}

void TWinControl::BoundsChanged() {
    vcl::platform::BoundsChanged(*this);
    if (!Loading()) AlignControls();
}

void TWinControl::ChangeScale(int m, int d, int ppi) {
    TControl::ChangeScale(m, d, ppi);
    for (TControl* c : controls_) c->ChangeScale(m, d, ppi);
}

void TWinControl::ReadProperty(const std::wstring& name, const vcl::DescValue& v,
                               vcl::DescriptionContext& context) {
    if (name == L"TabOrder") {
        TabOrder = NonNegative(v);
    } else if (name == L"TabStop") {
        tabStop_ = vcl::BooleanValue(v);
    } else {
        TControl::ReadProperty(name, v, context);
    }
}
