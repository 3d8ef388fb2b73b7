/*
 * Makes a new component from its class name: the lines of ControlClasses.h expand into a table of
 * names and constructing functions, searched from the top with exact, case-sensitive comparison.
 */
#include "Controls.h"

#include <utility>

namespace {

template <class T>
TComponent* Make(TComponent* owner) {
    return new T(owner);
}

} // namespace

TComponent* vcl::CreateComponentByClassName(const std::wstring& className, TComponent* owner) {
    static const std::pair<const wchar_t*, TComponent* (*)(TComponent*)> classes[] = {
#define ZEMBRIK_CONTROL(Class, File) {L## #Class, Make<Class>},
#include "ControlClasses.h"
#undef ZEMBRIK_CONTROL
    };
    for (const auto& [name, make] : classes) {
        if (className == name) return make(owner);
    }
    return nullptr;
}
