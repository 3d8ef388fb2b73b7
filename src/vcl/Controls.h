// The window's controls: the base classes and every kind of control, and the
// factory that makes them by class name for the window description.
#pragma once

#include <string>

#include "Button.h"
#include "Control.h"
#include "Image.h"
#include "Label.h"
#include "Panel.h"
#include "Timer.h"

namespace vcl {
// Creates a component of one of the classes above by its class name, or
// returns null: what a window description may name.
TComponent* CreateComponentByClassName(const std::wstring& className, TComponent* owner);
} // namespace vcl
