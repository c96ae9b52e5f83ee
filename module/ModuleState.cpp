#include "module/ModuleState.h"

namespace {
CModuleState g_module;
}

CModuleState& Module() { return g_module; }
