// The panel: a container with a caption.
#pragma once

#include "Control.h"

// Keeps the alignment, outer bevel and parent background flag as plain public fields, which
// ReadProperty fills from a stored description.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);
    TAlignment Alignment = TAlignment::taCenter;
    TBevelCut BevelOuter = TBevelCut::bvRaised;
    bool ParentBackground = true;
    void ReadProperty(const std::wstring& name, const vcl::DescValue& value,
                      vcl::DescriptionContext& context) override;
};
