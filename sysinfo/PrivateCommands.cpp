#include "sysinfo/PrivateCommands.h"

#include "core/LogForwarding.h"
#include "core/ModuleFrame.h"
#include "sysinfo/CheckCommand.h"
#include "sysinfo/ExInfoDllList.h"
#include "sysinfo/ResultHeader.h"
#include "targets/CommandTargetList.h"

namespace {

int Reply(CCommandPacket* reply, int status) {
  FillReply(reply, status, 0, nullptr, 0, Frame().app.Name());
  return status;
}

// Finishes the first loaded child, unloads every child and add-on, and drops the collected
// information. Refused (3, nothing changed) during a collection or a walk of the child list.
int ClearCommand(const CCommandPacket* request, CCommandPacket* reply, CSysInfoState& state) {
  Log("  COMMAND : ZEP_CMD_VELDRASK_CLEAR");
  // A child that answers the FIN below with a CLEAR of its own is refused, not recursed into.
  if (RefuseWhileWalked(state.children, "ZEP_CMD_VELDRASK_CLEAR")) return Reply(reply, ZEP_STATUS_NOT_EXECUTED);
  if (IsCollecting(state)) {
    Log(kCollectionRunningLine);
    return Reply(reply, ZEP_STATUS_NOT_EXECUTED);
  }
  int status = ZEP_STATUS_NOT_INITIALIZED;
  if (state.children != nullptr) {
    CCommandPacket fin;
    CCommandPacket finReply;
    FillPacket(&fin, ZEP_CMD_FIN, request->status, request->value, nullptr, 0, ZEP_TARGET_BROADCAST);
    state.children->SendToTargets(&fin, &finReply);
    state.children->UnloadAll();
    status = ZEP_STATUS_SUCCESS;
  }
  UnloadExDlls(state.exInfoDlls);
  ReleaseResultHeader(state);
  return Reply(reply, status);
}

// A data area without a NUL gives its 1024 bytes as the path.
int SetExeCommand(const CCommandPacket* request, CCommandPacket* reply, CSysInfoState& state) {
  Log("  COMMAND : ZEP_CMD_VELDRASK_SET_EXE");
  state.exePath = CString(request->data, ZEP_DATA_SIZE);
  return Reply(reply, ZEP_STATUS_SUCCESS);
}

}  // namespace

int HandlePrivateCommand(CCommandPacket* request, CCommandPacket* reply, CSysInfoState& state) {
  switch (request->command) {
    case ZEP_CMD_VELDRASK_CHECK: return CheckCommand(request, reply, state);
    case ZEP_CMD_VELDRASK_CLEAR: return ClearCommand(request, reply, state);
    case ZEP_CMD_VELDRASK_SET_EXE: return SetExeCommand(request, reply, state);
    default:
      Log("  COMMAND : UNKNOWN");
      return Reply(reply, ZEP_STATUS_BAD_COMMAND);
  }
}
