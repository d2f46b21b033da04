#pragma once
#include "platform/component_library.h"

// Looks up the export `name` of `library` as a function of the type of `function`; false when
// the component lacks it.
template <typename Function>
bool resolve_export(const ComponentLibrary& library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(library.symbol(name));
  return function != nullptr;
}
