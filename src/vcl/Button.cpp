/*
 * A push button that is a tab stop from construction, binds its OnClick handler by name in
 * ReadProperty and does nothing on Click without one.
 */
#include "Button.h"

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
}

void TButton::Click() {
    if (OnClick) OnClick(this);
}

void TButton::ReadProperty(const std::wstring& name, const vcl::DescValue& v,
                           vcl::DescriptionContext& context) {
    if (name == L"OnClick") {
        OnClick = context.MethodByName(vcl::IdentValue(v));
    } else {
        TWinControl::ReadProperty(name, v, context);
    }
}
