// The system's alert sounds.
#pragma once

#include "Platform.h"

// Named as the system names them, in a namespace of their own. The type is
// not called MB_OK: <windows.h> defines that name as a macro.
namespace Winapi {
constexpr unsigned DefaultBeep = 0x00000000; // MB_OK: the system's default beep
inline void MessageBeep(unsigned type) {
    vcl::platform::PlayAlertSound(type);
}
} // namespace Winapi
