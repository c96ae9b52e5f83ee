/*
 * Defines the module's state, which starts without a child target list.
 */
#include "module/ModuleState.h"

CModuleState g_moduleState;
