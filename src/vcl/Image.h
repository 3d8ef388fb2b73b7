// The image: a picture drawn on its parent.
#pragma once

#include "Control.h"

class TImage : public TControl {
public:
    explicit TImage(TComponent* owner);
    TPicture Picture;
    bool AutoSize = false;
    vcl::AccessibleRole AccessibleRole() const override { return vcl::AccessibleRole::Graphic; }
    void ReadProperty(const std::wstring& name, const vcl::DescValue& value,
                      vcl::DescriptionContext& context) override;
    // Keeps the size of its picture whatever the scale.
    void ChangeScale(int m, int d, int ppi) override;

private:
    void PictureChanged();
};
