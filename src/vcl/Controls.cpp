#include "Controls.h"

#include <utility>

namespace {

template <class T>
TComponent* Make(TComponent* owner) {
    return new T(owner);
}

} // namespace

TComponent* vcl::CreateComponentByClassName(const std::wstring& className, TComponent* owner) {
    // Every kind of control that a window description may name.
    static const std::pair<const wchar_t*, TComponent* (*)(TComponent*)> classes[] = {
        {L"TButton", Make<TButton>}, {L"TImage", Make<TImage>}, {L"TLabel", Make<TLabel>},
        {L"TPanel", Make<TPanel>},   {L"TTimer", Make<TTimer>},
    };
    for (const auto& [name, make] : classes) {
        if (className == name) return make(owner);
    }
    return nullptr;
}
