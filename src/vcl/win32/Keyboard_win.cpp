// The keyboard: the focus, and the keys that the message loop gives to the
// focused control before the window gets them (Tab, the arrows, Enter).
#include <windows.h>

#include "../Forms.h"
#include "Kinds.h"
#include "Native.h"

namespace vcl::win32 {

void FocusControl(TWinControl* control) {
    if (!control) return;
    if (HWND hwnd = WindowOf(*control)) SetFocus(hwnd);
}

bool IsDialogKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || !msg.hwnd) return false;
    TCustomForm* form = FormOfWindow(GetAncestor(msg.hwnd, GA_ROOT));
    TWinControl* control = form ? OwnControl(*form, msg.hwnd) : nullptr;
    return control && KindOf(*control).DialogKey(*control, *form, msg.wParam);
}

} // namespace vcl::win32
