/*
 * Maps colour names to values and turns stored bytes into pictures through a registry keyed by
 * class name. TPicture::LoadFromData reads the class name, asks the registry for its factory, lets
 * the new graphic decode the remaining bytes, then fires OnChange. A type must therefore be
 * registered before data naming it is loaded.
 */
#include "Graphics.h"

#include "SysUtils.h"

namespace vcl {

bool ColorFromName(const std::wstring& name, TColor& color) {
    static const std::pair<const wchar_t*, TColor> names[] = {
        {L"clBlack", clBlack},         {L"clWhite", clWhite},     {L"clBlue", clBlue},
        {L"clRed", clRed},             {L"clLime", clLime},       {L"clWindowText", clWindowText},
        {L"clBtnFace", clBtnFace},     {L"clWindow", clWindow},
    };
    for (const auto& [n, c] : names) {
        if (name == n) {
            color = c;
            return true;
        }
    }
    return false;
}

namespace {
struct GraphicClass {
    GraphicClassInfo info;
    GraphicFactory factory;
};
// The registry of picture types, filled during the program's start-up.
std::vector<GraphicClass>& Registry() {
    // Built on the first call, so registration works however early in start-up it runs.
    static std::vector<GraphicClass> registry;
    return registry;
}
} // namespace

void RegisterGraphicClass(const std::wstring& extension, const std::wstring& description,
                          const std::wstring& className, GraphicFactory factory) {
    for (auto& entry : Registry()) {
        if (entry.info.className == className) {
            // A class name registered again replaces its entry in place, so names stay unique and
            // the order is kept.
            entry = {{extension, description, className}, std::move(factory)};
            return;
        }
    }
    Registry().push_back({{extension, description, className}, std::move(factory)});
}

GraphicFactory FindGraphicClass(const std::wstring& className) {
    for (const auto& entry : Registry()) {
        if (entry.info.className == className) return entry.factory;
    }
    return {};
}

std::vector<GraphicClassInfo> RegisteredGraphicClasses() {
    std::vector<GraphicClassInfo> out;
    for (const auto& entry : Registry()) out.push_back(entry.info);
    return out;
}

} // namespace vcl

void TPicture::LoadFromData(const std::vector<std::uint8_t>& data) {
    if (data.empty()) throw EReadError(L"Picture data is empty");
    const std::size_t nameLength = data[0];
    // The length byte and the name must both fit: a length of 3 needs at least 4 bytes. Both
    // checks run before the reset, so data refused here leaves the current picture in place.
    if (nameLength == 0 || 1 + nameLength > data.size()) throw EReadError(L"Picture data has no class name");
    const std::wstring className(data.begin() + 1, data.begin() + 1 + static_cast<std::ptrdiff_t>(nameLength));
    graphic_.reset();
    if (const auto factory = vcl::FindGraphicClass(className)) {
        auto graphic = factory();
        graphic->LoadFromBytes(data.data() + 1 + nameLength, data.size() - 1 - nameLength);
        graphic_ = std::move(graphic);
    }
    if (OnChange) OnChange();
}
