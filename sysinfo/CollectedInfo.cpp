#include "sysinfo/CollectedInfo.h"

#include "core/ModuleState.h"
#include "sysinfo/ExInfoDllList.h"
#include "sysinfo/ResultHeader.h"
#include "targets/CommandTargetList.h"

int ReleaseCollectedInfo() {
  UnloadExDlls();
  if (Module().targetList != nullptr) Module().targetList->UnloadAll();
  ReleaseResultHeader();
  return 0;
}
