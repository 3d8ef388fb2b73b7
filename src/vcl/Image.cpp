/*
 * Ties the control's bounds to its picture: loading Picture.Data fires OnChange, which resizes to
 * the picture if AutoSize is already on, then repaints. Setting AutoSize alone resizes nothing.
 */
#include "Image.h"

TImage::TImage(TComponent* owner) : TControl(owner) {
    Picture.OnChange = [this] { PictureChanged(); };
}

void TImage::PictureChanged() {
    if (AutoSize && Picture.Width() > 0 && Picture.Height() > 0) {
        SetBounds(vcl::Bounds(Left(), Top(), Picture.Width(), Picture.Height()));
    }
    Invalidate();
}

void TImage::ChangeScale(int m, int d, int ppi) {
    // Saved before the base class scales the control, so that only the position it leaves is kept.
    const int w = Width();
    const int h = Height();
    TControl::ChangeScale(m, d, ppi);
    SetBounds(vcl::Bounds(Left(), Top(), w, h));
}

void TImage::ReadProperty(const std::wstring& name, const vcl::DescValue& v,
                          vcl::DescriptionContext& context) {
    if (name == L"AutoSize") {
        AutoSize = vcl::BooleanValue(v);
    } else if (name == L"Picture.Data") {
        if (v.kind != vcl::DescValue::Kind::Binary) throw Exception(L"Invalid property value: binary data is expected");
        Picture.LoadFromData(v.bytes);
    } else {
        TControl::ReadProperty(name, v, context);
    }
}
