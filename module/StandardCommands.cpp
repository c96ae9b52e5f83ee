/*
 * Turns a record addressed to this module into one handler call, chosen by command code. The
 * handlers log the command, work on the state behind Module(), fill the reply and return a status
 * to the router. INIT has to come before the commands that need the child list; ROOT, GET_VERSION,
 * GET_STATUS and SET_PENTRY work without one. FIND_CHILD and ROOT may overwrite the request's
 * target, so a sender cannot count on finding it unchanged.
 */
#include "module/StandardCommands.h"

#include <string.h>

#include "core/Dispatcher.h"
#include "core/LogForwarding.h"
#include "core/ModuleFrame.h"
#include "module/ModuleLifecycle.h"
#include "module/ModuleState.h"
#include "module/NameList.h"
#include "sysinfo/PrivateCommands.h"
#include "targets/CommandTargetList.h"

namespace {

// Puts one status in both the record and the return value. value becomes 0, and the data area
// keeps what it held.
int Reply(CCommandPacket* reply, int status) {
  FillReply(reply, status, 0, nullptr, 0, Frame().app.Name());
  return status;
}

int DoInit(CCommandPacket* reply) {
  Log("  COMMAND : ZEP_CMD_INIT");
  return Reply(reply, InitModule());
}

int DoFin(CCommandPacket* reply) {
  Log("  COMMAND : ZEP_CMD_FIN");
  return Reply(reply, FinishModule());
}

int DoGetVersion(CCommandPacket* reply) {
  Log("  COMMAND : ZEP_CMD_GET_VERSION");
  const CModuleApp& app = Frame().app;
  FillVersionReply(reply, app.Major(), app.Minor(), app.Name(), app.Description());
  return ZEP_STATUS_SUCCESS;
}

int DoGetStatus(CCommandPacket* reply) {
  Log("  COMMAND : ZEP_CMD_GET_STATUS");
  // A negative status travels as its 32-bit pattern: -1 arrives as 0xFFFFFFFF.
  FillValueReply(reply, static_cast<uint32_t>(Module().statusValue), Frame().app.Name());
  return ZEP_STATUS_SUCCESS;
}

int DoEnumChild(CCommandPacket* reply) {
  Log("  COMMAND : ZEP_CMD_ENUM_CHILD");
  CModuleState& module = Module();
  FillChildListReply(reply, module.targetList, Frame().app.Name());
  // FillChildListReply returns 1 with a list and 0 without, which as status codes would mean the
  // reverse, so the status is chosen here.
  return module.targetList ? ZEP_STATUS_SUCCESS : ZEP_STATUS_NOT_INITIALIZED;
}

int DoFindChild(CCommandPacket* request, CCommandPacket* reply) {
  Log("  COMMAND : ZEP_CMD_FIND_CHILD");
  CModuleState& module = Module();
  const char* own = Frame().app.Name();
  if (DataEquals(request, own)) {
    // The length leaves out the NUL, so the name is terminated only if the reply's data was
    // already zero there, as in a newly constructed record.
    FillReply(reply, ZEP_STATUS_NAME_LIST, 1, request->data, static_cast<int>(strlen(own)), own);
    return ZEP_STATUS_SUCCESS;
  }
  if (module.targetList == nullptr) return Reply(reply, ZEP_STATUS_NOT_INITIALIZED);
  CopyTargetName(request->target, ZEP_TARGET_BROADCAST);
  module.targetList->SendToTargets(request, reply);
  // Names are added on the way back, so the path runs from the module found up to this one.
  // Without a name list in the reply nothing is appended, yet 0 is returned: the caller has to
  // look at the reply's status.
  AppendNameToReply(reply);
  return ZEP_STATUS_SUCCESS;
}

int DoRoot(CCommandPacket* request, CCommandPacket* reply) {
  Log("  COMMAND : ZEP_CMD_ROOT");
  CModuleState& module = Module();
  // On a new record, value 1 counts the NUL at byte 0 as an empty first name; this module's name
  // then starts at byte 1 and value becomes 2.
  if (reply->value == 0) reply->value = 1;
  reply->status = ZEP_STATUS_NAME_LIST;
  AppendNameToReply(reply);
  if (DataEquals(request, Frame().app.Name())) return ZEP_STATUS_SUCCESS;
  uintptr_t before = reply->value;
  CopyTargetName(request->target, ZEP_TARGET_BROADCAST);
  if (module.targetList == nullptr) return ZEP_STATUS_SUCCESS;
  module.targetList->SendToTargets(request, reply);
  // A higher count means something below added its name, so this module enters its own again on
  // the way back. If value was 2 and one child added itself, it goes from 3 to 4.
  if (reply->value > before) AppendNameToReply(reply);
  return ZEP_STATUS_SUCCESS;
}

// LOAD_ALL, UNLOAD_ALL, LOAD and UNLOAD: the list is required; success when the count fits.
int DoLoadAll(CCommandPacket* reply) {
  Log("  COMMAND : ZEP_CMD_LOAD_ALL");
  CModuleState& module = Module();
  if (module.targetList == nullptr) return Reply(reply, ZEP_STATUS_NOT_INITIALIZED);
  int n = module.targetList->LoadAll(SendCommand);
  // One success is enough here, whereas LOAD and UNLOAD accept exactly 1.
  return Reply(reply, n >= 1 ? ZEP_STATUS_SUCCESS : ZEP_STATUS_LOAD_ALL_FAILED);
}

int DoUnloadAll(CCommandPacket* reply) {
  Log("  COMMAND : ZEP_CMD_UNLOAD_ALL");
  CModuleState& module = Module();
  if (module.targetList == nullptr) return Reply(reply, ZEP_STATUS_NOT_INITIALIZED);
  int n = module.targetList->UnloadAll();
  return Reply(reply, n >= 1 ? ZEP_STATUS_SUCCESS : ZEP_STATUS_UNLOAD_ALL_FAILED);
}

int DoLoad(CCommandPacket* request, CCommandPacket* reply) {
  Log("  COMMAND : ZEP_CMD_LOAD");
  CModuleState& module = Module();
  if (module.targetList == nullptr) return Reply(reply, ZEP_STATUS_NOT_INITIALIZED);
  int n = module.targetList->LoadTarget(SendCommand, NameFromData(request));
  return Reply(reply, n == 1 ? ZEP_STATUS_SUCCESS : ZEP_STATUS_LOAD_FAILED);
}

int DoUnload(CCommandPacket* request, CCommandPacket* reply) {
  Log("  COMMAND : ZEP_CMD_UNLOAD");
  CModuleState& module = Module();
  if (module.targetList == nullptr) return Reply(reply, ZEP_STATUS_NOT_INITIALIZED);
  int n = module.targetList->UnloadTarget(NameFromData(request));
  return Reply(reply, n == 1 ? ZEP_STATUS_SUCCESS : ZEP_STATUS_UNLOAD_FAILED);
}

int DoSetParentEntry(CCommandPacket* request, CCommandPacket* reply) {
  Log("  COMMAND : ZEP_CMD_SET_PENTRY");  // reaches the entry being replaced
  // value must hold the address of a ZEP_SENDCOMMAND function in this process; it is stored as it
  // comes.
  Frame().parentEntry = reinterpret_cast<ZEP_SENDCOMMAND>(request->value);
  return Reply(reply, ZEP_STATUS_SUCCESS);
}

int DoPrivate(CCommandPacket* request, CCommandPacket* reply) {
  Log("  COMMAND : PRIVATE COMMAND");
  return HandlePrivateCommand(request, reply, Module().sysInfo);
}

}  // namespace

CString NameFromData(const CCommandPacket* record) { return CString(record->data, ZEP_DATA_SIZE); }

bool DataEquals(const CCommandPacket* record, const char* name) {
  size_t n = strlen(name);
  // Comparing the NUL too makes the match exact: a 4-character name compares 5 bytes, so a longer
  // name with the same start differs. The bound on n keeps the comparison inside data.
  return n < ZEP_DATA_SIZE && memcmp(record->data, name, n + 1) == 0;
}

int DispatchByCommand(CCommandPacket* request, CCommandPacket* reply) {
  uint32_t command = request->command;
  // The comparison is unsigned, so codes with bit 31 set, such as 0x80000001, count as larger and
  // go to the private handler.
  if (command > ZEP_CMD_SET_PENTRY) return DoPrivate(request, reply);
  switch (command) {
    case ZEP_CMD_SET_PENTRY: return DoSetParentEntry(request, reply);
    case ZEP_CMD_INIT: return DoInit(reply);
    case ZEP_CMD_FIN: return DoFin(reply);
    case ZEP_CMD_GET_VERSION: return DoGetVersion(reply);
    case ZEP_CMD_GET_STATUS: return DoGetStatus(reply);
    case ZEP_CMD_ENUM_CHILD: return DoEnumChild(reply);
    case ZEP_CMD_FIND_CHILD: return DoFindChild(request, reply);
    case ZEP_CMD_LOAD_ALL: return DoLoadAll(reply);
    case ZEP_CMD_UNLOAD_ALL: return DoUnloadAll(reply);
    case ZEP_CMD_LOAD: return DoLoad(request, reply);
    case ZEP_CMD_UNLOAD: return DoUnload(request, reply);
    case ZEP_CMD_ROOT: return DoRoot(request, reply);
    default: return DoPrivate(request, reply);  // 11 to 0x40000000
  }
}
