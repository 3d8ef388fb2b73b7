/*
 * Reads a panel's own stored properties into its public fields and passes every other name on to
 * TWinControl. Bevel names are looked up in kBevels, so a new bevel needs a row there to be
 * readable. The assignments here only set fields and request no repaint.
 */
#include "Panel.h"

namespace {

const std::pair<const wchar_t*, TBevelCut> kBevels[] = {{L"bvNone", TBevelCut::bvNone},
                                                        {L"bvLowered", TBevelCut::bvLowered},
                                                        {L"bvRaised", TBevelCut::bvRaised},
                                                        {L"bvSpace", TBevelCut::bvSpace}};

} // namespace

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {}

void TPanel::ReadProperty(const std::wstring& name, const vcl::DescValue& v,
                          vcl::DescriptionContext& context) {
    if (name == L"Alignment") {
        Alignment = vcl::AlignmentValue(v);
    } else if (name == L"BevelOuter") {
        BevelOuter = vcl::EnumValue(v, kBevels, L"bevel");
    } else if (name == L"ParentBackground") {
        ParentBackground = vcl::BooleanValue(v);
    } else {
        TWinControl::ReadProperty(name, v, context);
    }
}
