// The panel on Win32: a window of the layer's own container class, its
// caption drawn over its ground.
#include <windows.h>

#include "../Panel.h"
#include "Kinds.h"
#include "Native.h"

namespace vcl::win32 {
namespace {

class Panel final : public ControlKind {
public:
    bool HasOwnContent() const override { return true; }
    void Paint(HDC dc, TControl& control) const override {
        auto& panel = static_cast<TPanel&>(control);
        const WindowNative* native = NativeWindow(panel);
        if (panel.Caption().empty() || !native) return;
        const TRect client = panel.ClientRect();
        RECT text{client.Left, client.Top, client.Right, client.Bottom};
        SelectGuard select(dc, native->font.get());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ToColorRef(panel.Font().Color));
        const UINT format = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | HorizontalFormat(panel.Alignment);
        DrawTextW(dc, panel.Caption().c_str(), static_cast<int>(panel.Caption().size()), &text, format);
    }
};

} // namespace

const ControlKind& PanelKind() {
    static const Panel kind;
    return kind;
}

} // namespace vcl::win32
