/*
 * Answers questions about the control tree by reading it afresh at each call, so nothing here can
 * go stale. The visible direct children, in creation order, are the common ground: ids, lookups by
 * id and hit tests all count the same controls. The role comes from the control's own virtual
 * method, and the name, the read-only state and the default action follow from it.
 */
#include "Accessibility.h"

#include "Controls.h"

namespace vcl {

std::vector<TControl*> AccessibleChildren(const TControl& control) {
    std::vector<TControl*> children;
    if (const auto* container = dynamic_cast<const TWinControl*>(&control)) {
        for (TControl* c : container->Controls()) {
            if (c->Visible()) children.push_back(c);
        }
    }
    return children;
}

int AccessibleChildId(const TControl& control) {
    if (!control.Parent()) return 0;
    // Its place among the visible controls of its parent, counted where they
    // lie (a label's change asks this at each tick of a count).
    int id = 0;
    // With three siblings of which the second is hidden, the third gets id 2; ids therefore shift
    // when an earlier sibling is shown or hidden.
    for (const TControl* c : control.Parent()->Controls()) {
        if (!c->Visible()) continue;
        ++id;
        if (c == &control) return id;
    }
    return 0;
}

TControl* AccessibleChild(const TControl& control, long childId) {
    const auto children = AccessibleChildren(control);
    // The test against 1 comes first, so the cast to unsigned never meets a negative id. Id 1 is
    // children[0].
    if (childId < 1 || static_cast<unsigned long>(childId) > children.size()) return nullptr;
    return children[static_cast<std::size_t>(childId - 1)];
}

AccessibleRole RoleOf(const TControl& control) {
    return control.AccessibleRole();
}

std::wstring AccessibleName(const TControl& control) {
    switch (RoleOf(control)) {
    case AccessibleRole::Graphic: return {};
    case AccessibleRole::Client: return control.Caption(); // the form's title, drawn as it is
    default: return WithoutAcceleratorMarks(control.Caption());
    }
}

AccessibleState StateOf(const TControl& control) {
    AccessibleState state;
    // A control in a hidden or disabled parent is hidden or disabled too.
    for (const TControl* c = &control; c; c = c->Parent()) {
        state.invisible |= !c->Visible();
        state.unavailable |= !c->Enabled();
    }
    const auto* windowed = dynamic_cast<const TWinControl*>(&control);
    // Needs the finished walk above: a tab stop in a hidden or disabled parent cannot take the
    // focus.
    state.focusable = windowed && windowed->TabStop() && !state.invisible && !state.unavailable;
    const AccessibleRole role = RoleOf(control);
    state.readOnly = role == AccessibleRole::StaticText || role == AccessibleRole::Graphic;
    return state;
}

std::wstring DefaultActionOf(const TControl& control) {
    return RoleOf(control) == AccessibleRole::PushButton ? L"Press" : L"";
}

TRect RectInForm(const TControl& control) {
    if (!control.Parent()) {
        // The form itself: its client area.
        const auto* windowed = dynamic_cast<const TWinControl*>(&control);
        return windowed ? windowed->ClientRect() : TRect{0, 0, control.Width(), control.Height()};
    }
    TRect r = control.BoundsRect();
    // Bounds are relative to the parent, so each parent's offset is added, except that of the
    // outermost, whose client area is the origin. A label at Left 10 in a panel at Left 20 on the
    // form gives 30.
    for (const TControl* p = control.Parent(); p->Parent(); p = p->Parent()) {
        r.Left += p->Left();
        r.Right += p->Left();
        r.Top += p->Top();
        r.Bottom += p->Top();
    }
    return r;
}

TControl* AccessibleChildAt(const TControl& control, int x, int y) {
    const auto children = AccessibleChildren(control);
    const auto contains = [x, y](const TControl* c) {
        const TRect r = RectInForm(*c);
        // The right and bottom edges are outside: Left 10 and Right 20 hold x from 10 to 19, so
        // controls that touch never share a point.
        return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
    };
    for (TControl* c : children) {
        if (c->IsWindowed() && contains(c)) return c;
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!(*it)->IsWindowed() && contains(*it)) return *it;
    }
    return nullptr;
}

std::wstring WithoutAcceleratorMarks(const std::wstring& caption) {
    std::wstring text;
    text.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // Steps over the mark and copies the next character unexamined, so the second of "&&" is
        // kept. An ampersand at the very end stays: "&Start && go&" becomes "Start & go&".
        if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
        text += caption[i];
    }
    return text;
}

} // namespace vcl
