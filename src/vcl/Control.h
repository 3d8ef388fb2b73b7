// The base classes of the window's controls: a control's place, docking,
// visibility, colour, font and caption (TControl), and the controls that hold
// others in a system window of their own (TWinControl). Drawing them and their
// system windows belong to the platform part.
#pragma once

#include <string>
#include <vector>

#include "Accessibility.h"
#include "Classes.h"
#include "Graphics.h"
#include "Layout.h"
#include "Platform.h"

using vcl::TAlign;
using vcl::TRect;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TTextLayout { tlTop, tlCenter, tlBottom };
enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TWinControl;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    // A control that goes says so once, from its destructor: it leaves its
    // parent (see SetParent), and the platform lets go of all it keeps for
    // it (vcl::platform::ControlGoing).
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    // Moves the control to the end of another parent's controls, or to none.
    // The parent it leaves paints its place again, docks the others on it
    // and, as a form, forgets the control as the focused one.
    void SetParent(TWinControl* parent);

    // Rectangle in the parent's client coordinates.
    const TRect& BoundsRect() const { return bounds_; }
    int Left() const { return bounds_.Left; }
    int Top() const { return bounds_.Top; }
    int Width() const { return bounds_.Width(); }
    int Height() const { return bounds_.Height(); }
    void SetBounds(const TRect& bounds);

    // Docking on the parent's client area; a change docks the parent's
    // controls again.
    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    // Shown or hidden, enabled or disabled: a change reaches the control's
    // system window, or repaints a windowless control's area, and docks the
    // parent's controls again.
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    const std::wstring& Caption() const { return caption_; }
    virtual void SetCaption(const std::wstring& caption);

    // The colour and font that apply: the control's own, or its parent's.
    TColor Color() const;
    const TFont& Font() const;
    TFont& OwnFont() { return font_; }
    bool ParentFont() const { return parentFont_; }
    bool ParentColor() const { return parentColor_; }

    virtual bool IsWindowed() const { return false; }
    // What the control is to assistive technology (Accessibility.h).
    virtual vcl::AccessibleRole AccessibleRole() const { return vcl::AccessibleRole::Client; }
    // Asks for the control's rectangle, or a part of it, to be painted again.
    void Invalidate();
    void Invalidate(const TRect& part);

    void ReadProperty(const std::wstring& name, const vcl::DescValue& value,
                      vcl::DescriptionContext& context) override;
    // Multiplies edges and own font by m / d (ppi: the screen's resolution).
    virtual void ChangeScale(int m, int d, int ppi);
    // Fits the control to its content once the window is built; a label
    // sizes itself to its text, the others keep their size.
    virtual void AdjustBounds() {}

protected:
    virtual void BoundsChanged() {}
    // The notice that the control goes, given once: a windowed control gives
    // it from its own destructor, while the controls on it still lie in it
    // and its system window still stands.
    void Going();

    std::wstring caption_;
    TColor color_ = clBtnFace;
    bool parentColor_ = false;

private:
    friend class TWinControl;
    void Redock();
    void LeaveParent();
    TWinControl* parent_ = nullptr;
    TRect bounds_;
    TFont font_;
    bool parentFont_ = true;
    TAlign align_ = TAlign::alNone;
    bool visible_ = true;
    bool enabled_ = true;
    bool gone_ = false; // the notice that it goes was given
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    // Child controls in creation order.
    const std::vector<TControl*>& Controls() const { return controls_; }
    int TabOrder = -1;
    // Whether Tab stops at the control.
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);

    bool IsWindowed() const override { return true; }
    vcl::AccessibleRole AccessibleRole() const override { return vcl::AccessibleRole::Grouping; }
    // The client area in the control's own coordinates.
    virtual TRect ClientRect() const;
    // Docks the children (see vcl::DockChildren), then those of windowed children.
    void AlignControls();

    void ReadProperty(const std::wstring& name, const vcl::DescValue& value,
                      vcl::DescriptionContext& context) override;
    void ChangeScale(int m, int d, int ppi) override;

protected:
    void BoundsChanged() override;
    // Whether this, as the outermost parent, is a window that is built and
    // not going, whose controls' changes must show. A form says; a container
    // without a parent is shown nowhere.
    virtual bool LiveWindow() const { return false; }
    // A control left this window's controls, or those of a control on it
    // (called on the outermost parent, a form, while it is live).
    virtual void ControlRemoved(TControl&) {}

private:
    friend class TControl;
    std::vector<TControl*> controls_;
    bool tabStop_ = false;
};

namespace vcl {
// A text alignment's name ("taCenter"), as the label and the panel read it.
TAlignment AlignmentValue(const DescValue& v);

// The outermost parent of a control (the form it lies in, if it lies in
// one), the control itself when it has no parent, null for none.
template <class Control>
Control* Outermost(Control* control) {
    while (control && control->Parent()) control = control->Parent();
    return control;
}
} // namespace vcl
