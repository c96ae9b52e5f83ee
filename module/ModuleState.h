// Module-wide state: one instance per loaded module, shared by every subsystem.
// Members are constructed in declaration order at load and destroyed in reverse order at unload:
// the application object, the executable path, the class-id directory, the add-on library list.
#pragma once

#include <stdint.h>

#include <atomic>

#include "classlib/String.h"
#include "core/ClassIdDirectory.h"
#include "core/ModuleApp.h"
#include "sysinfo/ExInfoDllList.h"
#include "veldrask/CommandPacket.h"
#include "veldrask/SysInfoResult.h"

class CCommandTargetList;
struct SysInfoResult;

struct CModuleState {
  CModuleApp app;
  CString exePath;
  CClassIdDirectory classIds;
  CExInfoDllList exInfoDlls;

  int32_t statusValue = 0;
  ZEP_SENDCOMMAND parentEntry = nullptr;
  // Owned: created by INIT, destroyed by FIN. Null means not initialised.
  CCommandTargetList* targetList = nullptr;
  // Owned: created by the first CHECK, released by CLEAR and FIN.
  SysInfoResult* resultHeader = nullptr;
  // The last item of each chain of the header, so that appending takes constant time.
  SysInfoItem* resultTails[kSysInfoCategoryCount] = {};
  // True while this module's CHECK collects; CLEAR and FIN are refused meanwhile.
  std::atomic<bool> collecting{false};
};

// The module's state. Detach leaves the child target list and the result header alone.
CModuleState& Module();
