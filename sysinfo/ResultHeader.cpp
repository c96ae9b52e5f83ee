#include "sysinfo/ResultHeader.h"

#include <stdlib.h>

#include "core/ModuleState.h"

void ReleaseResultHeader() {
  CModuleState& module = Module();
  free(module.resultHeader);
  module.resultHeader = nullptr;
}
