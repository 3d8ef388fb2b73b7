/*
 * Keeps each control's place in its window and passes changes on. Setters such as SetBounds return
 * early when the value stays the same; otherwise they store it and then tell the platform,
 * redocking the parent's controls where docking depends on it. Docking runs from AlignControls
 * through SetBounds and BoundsChanged into windowed children. ReadProperty writes the fields
 * directly, so reading a description sets off none of this.
 */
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

} // namespace

TAlignment vcl::AlignmentValue(const DescValue& v) {
    return EnumValue(v, kAlignments, L"text alignment");
}

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
    Going();
}

void TControl::Going() {
    // A windowed control comes here twice, from ~TWinControl and then from ~TControl; the flag
    // makes the second call return.
    if (gone_) return;
    gone_ = true;
    // Looked up before LeaveParent clears parent_, since the platform is told which window the
    // control was in.
    TWinControl* window = vcl::Outermost(parent_);
    LeaveParent();
    vcl::platform::ControlGoing(*this, window);
}

// The parent must not be the control itself or lie inside it, or the walk in Outermost would never
// end. Null takes the control off its parent.
void TControl::SetParent(TWinControl* parent) {
    LeaveParent();
    parent_ = parent;
    if (parent_) parent_->controls_.push_back(this);
}

void TControl::LeaveParent() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // While the window is still being read, or goes as a whole, nothing shown
    // needs updating: the window says which, whatever owns the control.
    TWinControl* window = vcl::Outermost(parent_);
    if (!window->LiveWindow()) {
        parent_ = nullptr;
        return;
    }
    // The repaint is asked for while parent_ is still set, because bounds_ are in that parent's
    // coordinates. Docking follows once the control is off the list, so the others can take its
    // room.
    if (visible_) Invalidate();
    TWinControl* parent = std::exchange(parent_, nullptr);
    if (visible_ && align_ != TAlign::alNone) parent->AlignControls();
    window->ControlRemoved(*this);
}

void TControl::SetBounds(const TRect& bounds) {
    if (bounds == bounds_) return;
    // A windowless control is painted on its parent, so both the old area and, after the change,
    // the new one need painting. For a windowed control the platform is told through
    // BoundsChanged.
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
    // AlignControls passes over hidden controls, so hiding a docked one frees its room and showing
    // it claims the room back.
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

// The part is in the parent's client coordinates, like bounds_; what lies outside the control is
// cut off, and an empty rest asks for nothing.
void TControl::Invalidate(const TRect& part) {
    const TRect r = vcl::IntersectRect(part, bounds_);
    if (r.Width() > 0 && r.Height() > 0) vcl::platform::InvalidateArea(*this, r);
}

void TControl::ChangeScale(int m, int d, int ppi) {
    bounds_ = vcl::ScaleRect(bounds_, m, d);
    // An inherited font is scaled by the parent that owns it; scaling font_ here would have no use
    // while it is not the one that applies.
    if (!parentFont_) font_.Height = vcl::ScaleFontHeight(font_.Height, m, d, ppi);
}

void TControl::ReadProperty(const std::wstring& name, const vcl::DescValue& v,
                            vcl::DescriptionContext& context) {
    if (name == L"Left") {
        // Left and Top move the rectangle and keep its size, while Width and Height move only the
        // far edge, so the order does not matter: Left 10 and Width 50 end with Right 60 either
        // way.
        bounds_ = vcl::Bounds(vcl::CoordinateValue(v), bounds_.Top, bounds_.Width(), bounds_.Height());
    } else if (name == L"Top") {
        bounds_ = vcl::Bounds(bounds_.Left, vcl::CoordinateValue(v), bounds_.Width(), bounds_.Height());
    } else if (name == L"Width") {
        bounds_.Right = bounds_.Left + vcl::ExtentValue(v);
    } else if (name == L"Height") {
        bounds_.Bottom = bounds_.Top + vcl::ExtentValue(v);
    } else if (name == L"Align") {
        align_ = vcl::EnumValue(v, kAligns, L"alignment");
    } else if (name == L"Caption") {
        caption_ = vcl::StringValue(v);
    } else if (name == L"Color") {
        color_ = vcl::ColorValue(v);
        // An own colour ends the inheritance; of Color and ParentColor, the one read later
        // decides.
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
        // The parent must be set and its font read by now: the copy is made once, and later
        // changes to the parent's font no longer reach this control.
        if (parentFont_) {
            // The first own font setting starts from the inherited font.
            if (parent_) font_ = parent_->Font();
            parentFont_ = false;
        }
        // An unknown field falls through to the base, which throws with the full name, "Font."
        // included.
        if (!vcl::ReadFontProperty(font_, name.substr(5), v)) TComponent::ReadProperty(name, v, context);
    } else {
        TComponent::ReadProperty(name, v, context);
    }
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // The system window goes with those of the controls on it; the controls
    // themselves stay, with their owner, without a parent.
    Going();
    // Clears the pointer directly, as LeaveParent would erase from the list this loop is walking.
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
    // DockChildren works on the items, and docked holds the matching controls at the same indexes.
    // A windowed child whose bounds change docks its own children from BoundsChanged; one whose
    // bounds stay equal returns early from SetBounds.
    for (std::size_t i = 0; i < docked.size(); ++i) docked[i]->SetBounds(items[i].bounds);
}

void TWinControl::SetTabStop(bool tabStop) {
    if (tabStop == tabStop_) return;
    tabStop_ = tabStop;
    vcl::platform::StateChanged(*this);
}

void TWinControl::BoundsChanged() {
    vcl::platform::BoundsChanged(*this);
    // The client area follows the size, so the children are docked again, but not while settings
    // are still being read.
    if (!Loading()) AlignControls();
}

void TWinControl::ChangeScale(int m, int d, int ppi) {
    TControl::ChangeScale(m, d, ppi);
    // The whole subtree is scaled on the stored bounds, without SetBounds, so this neither
    // repaints nor docks.
    for (TControl* c : controls_) c->ChangeScale(m, d, ppi);
}

void TWinControl::ReadProperty(const std::wstring& name, const vcl::DescValue& v,
                               vcl::DescriptionContext& context) {
    if (name == L"TabOrder") {
        TabOrder = vcl::ExtentValue(v);
    } else if (name == L"TabStop") {
        tabStop_ = vcl::BooleanValue(v);
    } else {
        TControl::ReadProperty(name, v, context);
    }
}
