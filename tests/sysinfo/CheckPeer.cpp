// A second process for the collection tests: loads the module from its own folder, initialises
// it and sends one old-style CHECK. The exit code is the CHECK's result.
#include "support/ModuleUnderTest.h"

namespace {
int Silent(CCommandPacket*, CCommandPacket*) { return 0; }
}  // namespace

int main() {
  CModuleUnderTest module;
  module.SetParentEntry(Silent);
  CCommandPacket reply;
  module.Command(ZEP_CMD_INIT, &reply);
  int result = module.Command(ZEP_CMD_VELDRASK_CHECK, &reply, "VELDRASK", -1, 0);
  module.Command(ZEP_CMD_FIN, &reply);
  return result;
}
