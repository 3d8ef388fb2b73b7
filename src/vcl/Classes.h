// Components: ownership, names and the reading of stored settings.
#pragma once

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Description.h"
#include "Graphics.h"
#include "SysUtils.h"

class TComponent;
using TNotifyEvent = std::function<void(TObject* sender)>;

namespace vcl {

// Whatever the platform keeps for a component (a window, a timer, fonts).
struct NativeHandle {
    virtual ~NativeHandle() = default;
};

// What a component needs from the window being built while it reads its
// settings: the handler bound to a method name.
class DescriptionContext {
public:
    virtual ~DescriptionContext() = default;
    virtual TNotifyEvent MethodByName(const std::wstring& name) = 0;
};

// The readers of stored values that components use: each raises a plain
// Exception with a clear message on a value of the wrong kind or out of
// range; the caller adds component and property.
int IntegerValue(const DescValue& v);
bool BooleanValue(const DescValue& v);
const std::wstring& StringValue(const DescValue& v);
const std::wstring& IdentValue(const DescValue& v);
// A colour: a number, or a colour's name (clWhite).
TColor ColorValue(const DescValue& v);
// One setting of a font ("Font.Height": field "Height"); false when a font
// has no such field.
bool ReadFontProperty(TFont& font, const std::wstring& field, const DescValue& v);
// A size (0 to 100000), and an edge's coordinate (-100000 to 100000): within
// that range an edge plus a size, both scaled by any factor the window's font
// can give, stay far from overflowing.
int ExtentValue(const DescValue& v);
int CoordinateValue(const DescValue& v);

// Raises the error for a name that is none of those a value may take; what:
// the message's word for the kind of value ("alignment").
[[noreturn]] void NoSuchName(const std::wstring& name, const wchar_t* what);

// A name of an enumeration, read by its table of names.
template <class E, std::size_t N>
E EnumValue(const DescValue& v, const std::pair<const wchar_t*, E> (&names)[N], const wchar_t* what) {
    const std::wstring& name = IdentValue(v);
    for (const auto& [n, value] : names) {
        if (name == n) return value;
    }
    NoSuchName(name, what);
}

// A set of names: each name listed turns its flag on and every other flag
// off; a name listed with no flag is accepted and means nothing here.
template <std::size_t N>
void SetValue(const DescValue& v, const std::pair<const wchar_t*, bool*> (&flags)[N], const wchar_t* what) {
    if (v.kind != DescValue::Kind::Set) throw Exception(L"Invalid property value: a set is expected");
    for (const auto& [n, flag] : flags) {
        if (flag) *flag = false;
    }
    for (const auto& item : v.items) {
        const auto* it = std::find_if(std::begin(flags), std::end(flags), [&](const auto& f) { return item == f.first; });
        if (it == std::end(flags)) NoSuchName(item, what);
        if (it->second) *it->second = true;
    }
}

} // namespace vcl

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::wstring Name;
    TComponent* Owner() const { return owner_; }
    const std::vector<TComponent*>& Components() const { return components_; }

    // Applies one stored setting; raises an Exception (without component or
    // property in its message) when the property is unknown or the value wrong.
    virtual void ReadProperty(const std::wstring& name, const vcl::DescValue& value,
                              vcl::DescriptionContext& context);
    // Called on every component once the whole description has been read.
    virtual void Loaded() { loading_ = false; }
    bool Loading() const { return loading_; }

    // Reports an error that escaped one of this component's event handlers:
    // it goes up the owners to the application, which shows it. Without an
    // owner that reports, nothing is shown.
    virtual void HandleEventError(std::exception_ptr error) noexcept;

    // The platform's resources for this component, freed with it.
    std::unique_ptr<vcl::NativeHandle> Native;

protected:
    // Frees the owned components, the last created first.
    void DestroyComponents();

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
    bool loading_ = true;
};

