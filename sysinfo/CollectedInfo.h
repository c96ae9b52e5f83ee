// Tearing down what a collection loaded and produced.
#pragma once

#include "sysinfo/SysInfoState.h"

// Stops and unloads the add-on libraries, unloads the children and releases the result header.
// Returns 0.
int ReleaseCollectedInfo(CSysInfoState& state);
