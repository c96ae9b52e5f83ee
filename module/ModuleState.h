// Module-wide state: one instance per loaded module. This is the part that ties the subsystems
// together; the identity and the parent entry, which the routing needs, are the module frame
// (core/ModuleFrame.h), and the system-information manager keeps its part in CSysInfoState.
// Members are constructed in declaration order at load and destroyed in reverse order at unload.
#pragma once

#include <stdint.h>

#include "sysinfo/SysInfoState.h"

class CCommandTargetList;

struct CModuleState {
  CModuleState() : sysInfo(targetList) {}
  CModuleState(const CModuleState&) = delete;
  CModuleState& operator=(const CModuleState&) = delete;

  int32_t statusValue = 0;
  // Owned: created by INIT, destroyed by FIN. Null means not initialised.
  CCommandTargetList* targetList = nullptr;
  // The executable path, the class-id directory, the add-on library list, the result header and
  // the collection-in-progress mark.
  CSysInfoState sysInfo;
};

// The one instance, defined in ModuleState.cpp; reached through Module().
extern CModuleState g_moduleState;

// The module's state, without a call on the path of a command. Detach leaves the child target
// list and the result header alone.
inline CModuleState& Module() { return g_moduleState; }
