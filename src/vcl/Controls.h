// The window's controls: the base classes and every kind of control, and the
// factory that makes them by class name for the window description.
#pragma once

#include <string>

#include "Control.h"
// The header of every class in ControlClasses.h, gathered by the build.
#include "ControlHeaders.h"

namespace vcl {
// Creates a component of one of the classes in ControlClasses.h by its class
// name, or returns null: what a window description may name.
TComponent* CreateComponentByClassName(const std::wstring& className, TComponent* owner);
} // namespace vcl
