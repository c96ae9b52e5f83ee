#include "sysinfo/PrivateCommands.h"

#include "core/ModuleState.h"
#include "sysinfo/CheckCommand.h"
#include "sysinfo/ExInfoDllList.h"
#include "sysinfo/ResultHeader.h"
#include "targets/CommandTargetList.h"
#include "targets/LogForwarding.h"

namespace {

int Reply(CCommandPacket* reply, int status) {
  FillReply(reply, status, 0, nullptr, 0, Module().app.Name());
  return status;
}

// Finishes the first loaded child, unloads every child and add-on, and drops the collected
// information.
int ClearCommand(const CCommandPacket* request, CCommandPacket* reply) {
  CModuleState& module = Module();
  Log("  COMMAND : ZEP_CMD_VELDRASK_CLEAR");
  int status = ZEP_STATUS_NOT_INITIALIZED;
  if (module.targetList != nullptr) {
    CCommandPacket fin;
    CCommandPacket finReply;
    FillPacket(&fin, ZEP_CMD_FIN, request->status, request->value, nullptr, 0, ZEP_TARGET_BROADCAST);
    module.targetList->SendToTargets(&fin, &finReply);
    module.targetList->UnloadAll();
    status = ZEP_STATUS_SUCCESS;
  }
  UnloadExDlls();
  ReleaseResultHeader();
  return Reply(reply, status);
}

// A data area without a NUL gives its 1024 bytes as the path.
int SetExeCommand(const CCommandPacket* request, CCommandPacket* reply) {
  Log("  COMMAND : ZEP_CMD_VELDRASK_SET_EXE");
  Module().exePath = CString(request->data, ZEP_DATA_SIZE);
  return Reply(reply, ZEP_STATUS_SUCCESS);
}

}  // namespace

int HandlePrivateCommand(CCommandPacket* request, CCommandPacket* reply) {
  switch (request->command) {
    case ZEP_CMD_VELDRASK_CHECK: return CheckCommand(request, reply);
    case ZEP_CMD_VELDRASK_CLEAR: return ClearCommand(request, reply);
    case ZEP_CMD_VELDRASK_SET_EXE: return SetExeCommand(request, reply);
    default:
      Log("  COMMAND : UNKNOWN");
      return Reply(reply, ZEP_STATUS_BAD_COMMAND);
  }
}
