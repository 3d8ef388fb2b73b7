// The system's alert sounds.
#pragma once

#include "Platform.h"

namespace Winapi {
constexpr unsigned MB_OK = 0x00000000; // the default beep
inline void MessageBeep(unsigned type) {
    vcl::platform::MessageBeep(type);
}
} // namespace Winapi
