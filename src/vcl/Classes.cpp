#include "Classes.h"

#include <algorithm>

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
    destroying_ = true;
    for (TComponent* c : components_) c->destroying_ = true;
    while (!components_.empty()) {
        TComponent* last = components_.back();
        last->owner_ = nullptr;
        components_.pop_back();
        delete last;
    }
}

void TComponent::HandleEventError(std::exception_ptr error) noexcept {
    if (owner_) owner_->HandleEventError(error);
}

void TComponent::ReadProperty(const std::wstring& name, const vcl::DescValue&, vcl::DescriptionContext&) {
    throw Exception(L"Property " + name + L" does not exist");
}

namespace vcl {

int IntegerValue(const DescValue& v) {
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

} // namespace vcl
