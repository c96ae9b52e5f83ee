#include "module/ModuleLifecycle.h"

#include "core/LogForwarding.h"
#include "core/ModuleFrame.h"
#include "module/ModuleState.h"
#include "sysinfo/CheckCommand.h"
#include "sysinfo/ClassIdEnumeration.h"
#include "sysinfo/CollectedInfo.h"
#include "targets/CommandTargetList.h"

int InitModule() {
  CModuleState& module = Module();
  if (RefuseWhileWalked(module.targetList, "ZEP_CMD_INIT")) return ZEP_STATUS_NOT_EXECUTED;
  module.statusValue = -1;
  if (module.targetList != nullptr) return ZEP_STATUS_ALREADY_INITIALIZED;
  module.targetList = new CCommandTargetList;
  module.targetList->SetModuleName(Frame().app.Name());
  module.targetList->ReadRegistry();
  module.statusValue = EnumClassIds(module.sysInfo);
  return ZEP_STATUS_SUCCESS;
}

int FinishModule() {
  CModuleState& module = Module();
  // A child that sends FIN while it is called would destroy the list under the loop that calls it.
  if (RefuseWhileWalked(module.targetList, "ZEP_CMD_FIN")) return ZEP_STATUS_NOT_EXECUTED;
  if (IsCollecting(module.sysInfo)) {  // nothing changes, not even the status value
    Log(kCollectionRunningLine);
    return ZEP_STATUS_NOT_EXECUTED;
  }
  module.statusValue = 0;
  if (module.targetList == nullptr) return ZEP_STATUS_NOT_INITIALIZED;
  module.statusValue = ReleaseCollectedInfo(module.sysInfo);
  module.targetList->UnloadAll();  // finds nothing unless an unload failed above
  // Forgotten before it is destroyed: records that the destruction's log lines set off find the
  // module not initialised instead of a list that is going away.
  CCommandTargetList* list = module.targetList;
  module.targetList = nullptr;
  delete list;
  return ZEP_STATUS_SUCCESS;
}
