#include "sysinfo/PrivateCommands.h"

#include "core/ModuleState.h"
#include "targets/LogForwarding.h"

// TODO(#5): CHECK, CLEAR and SET_EXE.
int HandlePrivateCommand(CCommandPacket* request, CCommandPacket* reply) {
  Log("  COMMAND : UNKNOWN");
  FillReply(reply, ZEP_STATUS_BAD_COMMAND, 0, nullptr, 0, Module().app.Name());
  return ZEP_STATUS_BAD_COMMAND;
}
