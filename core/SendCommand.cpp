// Routing by target name: the module itself, the parent entry, or the children.
#include <string.h>

#include "core/Dispatcher.h"
#include "core/ModuleState.h"
#include "core/StandardCommands.h"
#include "targets/CommandTargetList.h"
#include "targets/LogForwarding.h"

namespace {

// target is a 16-byte field that may lack a NUL; name is at most 15 characters.
bool TargetIs(const CCommandPacket* record, const char* name) {
  // The count takes in the name's terminator, so a field that merely begins with the name does not
  // match.
  return strncmp(record->target, name, ZEP_TARGET_SIZE) == 0;
}

int RouteToParent(CCommandPacket* wrapper, CCommandPacket* reply, int depth) {
  CModuleState& module = Module();
  if (module.parentEntry == nullptr) {
    FillReply(reply, ZEP_STATUS_NO_PARENT, 0, nullptr, 0, module.app.Name());
    return ZEP_STATUS_NO_PARENT;
  }
  CCommandPacket* inner = reinterpret_cast<CCommandPacket*>(wrapper->value);
  if (inner == nullptr) return ZEP_STATUS_NO_PACKET;  // a wrapper that carries nothing
  if (TargetIs(inner, module.app.Name())) {
    // In a relay wrapper the inner record is itself an envelope, so the record to carry out lies
    // one pointer further on. A null there is caught by RouteCommand's first check.
    CCommandPacket* record =
        wrapper->command == ZEP_CMD_RELAY ? reinterpret_cast<CCommandPacket*>(inner->value) : inner;
    // Counting the depth on makes a wrapper that leads back to itself end at kMaxRecordNesting.
    return RouteCommand(record, reply, depth + 1);
  }
  return module.parentEntry(wrapper, reply);
}

}  // namespace

extern "C" int __cdecl SendCommand(CCommandPacket* request, CCommandPacket* reply) {
  return RouteCommand(request, reply, 0);
}

int RouteCommand(CCommandPacket* request, CCommandPacket* reply, int depth) {
  // Both pointers are checked before the branches that read request or fill reply; these two
  // returns write no reply.
  if (request == nullptr) return ZEP_STATUS_NO_PACKET;
  if (reply == nullptr) return ZEP_STATUS_NO_REPLY;
  CModuleState& module = Module();
  // Counting starts at 0, so a record at depth 64 is still carried out and one at 65 is refused.
  if (depth > kMaxRecordNesting) {
    LogF("ERROR:Records nested deeper than %d levels are not executed", kMaxRecordNesting);
    FillReply(reply, ZEP_STATUS_NOT_EXECUTED, 0, nullptr, 0, module.app.Name());
    return ZEP_STATUS_NOT_EXECUTED;
  }
  if (TargetIs(request, module.app.Name()) || TargetIs(request, ZEP_TARGET_BROADCAST)) {
    return DispatchByCommand(request, reply, depth);
  }
  if (TargetIs(request, ZEP_TARGET_PARENT)) return RouteToParent(request, reply, depth);
  if (TargetIs(request, ZEP_TARGET_WRITELOG)) {
    if (module.parentEntry == nullptr) {
      FillReply(reply, ZEP_STATUS_NO_PARENT, 0, nullptr, 0, module.app.Name());
      return ZEP_STATUS_NO_PARENT;
    }
    // The parent's own status is dropped, so a log record that was handed over counts as success.
    module.parentEntry(request, reply);
    return ZEP_STATUS_SUCCESS;
  }
  // Without a target list only the status goes back; reply stays as the caller left it.
  if (module.targetList == nullptr) return ZEP_STATUS_NOT_FOUND;
  return module.targetList->SendToTargets(request, reply);
}
