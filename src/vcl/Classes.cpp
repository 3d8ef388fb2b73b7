/*
 * Keeps the ownership tree of components and turns stored values into typed settings. The owner's
 * list holds plain pointers: a constructor adds to it, a destructor takes itself off, and
 * DestroyComponents deletes what is left. The value readers check kind and range before they
 * convert, and throw an Exception that names no component.
 */
#include "Classes.h"

#include <algorithm>
#include <utility>

// The owner deletes whatever is still on its list, so a component with an owner must come from new
// or be destroyed before its owner.
TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        // Cut loose before the delete, so that the destructor of the child finds no owner and
        // leaves this list alone. The loop looks at the list afresh each time, so a destructor may
        // also delete siblings.
        last->owner_ = nullptr;
        components_.pop_back();
        delete last;
    }
}

void TComponent::HandleEventError(std::exception_ptr error) noexcept {
    if (owner_) owner_->HandleEventError(std::move(error));
}

// The end of the chain: overrides take the names they know and pass the rest up, so a name arrives
// here when no class has taken it.
void TComponent::ReadProperty(const std::wstring& name, const vcl::DescValue&, vcl::DescriptionContext&) {
    throw Exception(L"Property " + name + L" does not exist");
}

namespace vcl {

int IntegerValue(const DescValue& v) {
    // The range is tested before the cast, so 2147483648 is refused rather than wrapped to a
    // negative number.
    if (v.kind != DescValue::Kind::Integer || v.integer < INT32_MIN || v.integer > INT32_MAX) {
        throw Exception(L"Invalid property value: an integer is expected");
    }
    return static_cast<int>(v.integer);
}

bool BooleanValue(const DescValue& v) {
    if (v.kind == DescValue::Kind::Ident && v.text == L"True") return true;
    if (v.kind == DescValue::Kind::Ident && v.text == L"False") return false;
    throw Exception(L"Invalid property value: True or False is expected");
}

const std::wstring& StringValue(const DescValue& v) {
    if (v.kind != DescValue::Kind::String) throw Exception(L"Invalid property value: a string is expected");
    return v.text;
}

void NoSuchName(const std::wstring& name, const wchar_t* what) {
    throw Exception(L"Invalid property value: " + name + L" is no " + what);
}

const std::wstring& IdentValue(const DescValue& v) {
    if (v.kind != DescValue::Kind::Ident) throw Exception(L"Invalid property value: a name is expected");
    return v.text;
}

TColor ColorValue(const DescValue& v) {
    // Goes beyond the 2147483647 at which IntegerValue stops, so a colour with its highest bit set
    // is accepted.
    if (v.kind == DescValue::Kind::Integer && v.integer >= 0 && v.integer <= 0xFFFFFFFFll) {
        return static_cast<TColor>(v.integer);
    }
    TColor color = 0;
    if (v.kind == DescValue::Kind::Ident && ColorFromName(v.text, color)) return color;
    throw Exception(L"Invalid property value: a colour is expected");
}

bool ReadFontProperty(TFont& font, const std::wstring& field, const DescValue& v) {
    if (field == L"Name") {
        font.Name = StringValue(v);
    } else if (field == L"Height") {
        const int h = IntegerValue(v);
        if (h < -2000 || h > 2000) throw Exception(L"Invalid property value: font height out of range");
        font.Height = h;
    } else if (field == L"Color") {
        font.Color = ColorValue(v);
    } else if (field == L"Charset") {
        // The one name accepted here stands for 1; any other name goes to IntegerValue, which
        // throws.
        font.Charset = v.kind == DescValue::Kind::Ident && v.text == L"DEFAULT_CHARSET" ? 1 : IntegerValue(v);
    } else if (field == L"Style") {
        // The set replaces all four flags: [fsBold] also turns italic, underline and strike-out
        // off.
        const std::pair<const wchar_t*, bool*> styles[] = {
            {L"fsBold", &font.Bold}, {L"fsItalic", &font.Italic},
            {L"fsUnderline", &font.Underline}, {L"fsStrikeOut", &font.StrikeOut}};
        SetValue(v, styles, L"font style");
    } else {
        return false;
    }
    return true;
}

namespace {

// Sizes and edges are kept within a range in which an edge plus a size, and
// both scaled by any factor the window's font can give, stay far from
// overflowing.
constexpr int kMaxExtent = 100000;

} // namespace

int ExtentValue(const DescValue& v) {
    const int n = IntegerValue(v);
    if (n < 0 || n > kMaxExtent) throw Exception(L"Invalid property value: out of range");
    return n;
}

int CoordinateValue(const DescValue& v) {
    const int n = IntegerValue(v);
    if (n < -kMaxExtent || n > kMaxExtent) throw Exception(L"Invalid property value: out of range");
    return n;
}

} // namespace vcl
