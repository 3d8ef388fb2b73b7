// The kinds of control by class: the one list a new kind of control joins.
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
        {&typeid(TButton), &ButtonKind()}, {&typeid(TImage), &ImageKind()}, {&typeid(TLabel), &LabelKind()},
        {&typeid(TPanel), &PanelKind()},   {&typeid(TTimer), &TimerKind()},
    };
    const std::type_info& type = typeid(component);
    for (const auto& [t, kind] : kinds) {
        if (*t == type) return *kind;
    }
    return none;
}

} // namespace vcl::win32
