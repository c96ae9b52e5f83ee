/*
 * Unloads add-ons and children first, then frees the header, whose release dereferences only the
 * module's own record copies.
 */
#include "sysinfo/CollectedInfo.h"

#include "sysinfo/ExInfoDllList.h"
#include "sysinfo/ResultHeader.h"
#include "targets/CommandTargetList.h"

int ReleaseCollectedInfo(CSysInfoState& state) {
  UnloadExDlls(state.exInfoDlls);
  if (state.children != nullptr) state.children->UnloadAll();
  ReleaseResultHeader(state);
  return 0;
}
