#include "core/ModuleFrame.h"

namespace {
CModuleFrame g_frame;
}

CModuleFrame& Frame() { return g_frame; }
