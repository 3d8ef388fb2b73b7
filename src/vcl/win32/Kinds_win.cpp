// The kinds of control by class, as ../ControlClasses.h lists them.
#include <typeinfo>
#include <utility>

#include "../Controls.h"
#include "Kinds.h"

namespace vcl::win32 {

WindowKind ControlKind::Window(const TWinControl&) const {
    return {L"TPanel", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
}

const ControlKind& KindOf(const TComponent& component) {
    static const ControlKind none;
    static const std::pair<const std::type_info*, const ControlKind*> kinds[] = {
#define ZEMBRIK_CONTROL(Class, File) {&typeid(Class), &File##Kind()},
#include "../ControlClasses.h"
#undef ZEMBRIK_CONTROL
    };
    const std::type_info& type = typeid(component);
    // A class's type information is one object in the program: found by
    // its address, without comparing the names of the classes before it
    // (which mingw's type_info does). Compared by name only where that fails.
    for (const auto& [t, kind] : kinds) {
        if (t == &type) return *kind;
    }
    for (const auto& [t, kind] : kinds) {
        if (*t == type) return *kind;
    }
    return none;
}

} // namespace vcl::win32
