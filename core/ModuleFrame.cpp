/*
 * Defines the single frame object that Frame() returns by reference.
 */
#include "core/ModuleFrame.h"

CModuleFrame g_moduleFrame;
