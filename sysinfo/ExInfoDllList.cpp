#include "sysinfo/ExInfoDllList.h"

#include "core/ModuleState.h"
#include "targets/LogForwarding.h"

// TODO(#5): stop and free each registered library once CExInfoDll exists; the list stays empty
// until add-on libraries are registered.
void UnloadExDlls() {
  int n = 0;
  Log("UnloadExDlls.....");
  LogF("Total %d DLL(s) was unloaded!", n);
}
