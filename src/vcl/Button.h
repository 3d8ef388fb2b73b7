// The push button.
#pragma once

#include "Control.h"

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);
    TNotifyEvent OnClick;
    // Runs the click handler, as a mouse click or Enter on the button does.
    void Click();
    vcl::AccessibleRole AccessibleRole() const override { return vcl::AccessibleRole::PushButton; }
    void ReadProperty(const std::wstring& name, const vcl::DescValue& value,
                      vcl::DescriptionContext& context) override;
};
