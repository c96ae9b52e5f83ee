// The exported entry point: the router of core/, handing the module's own records to the
// standard commands and records for other names to the child target list.
#include "core/Dispatcher.h"
#include "module/ModuleState.h"
#include "module/StandardCommands.h"
#include "targets/CommandTargetList.h"

namespace {

// Without a child target list, no module of that name is known.
int SendToChildren(CCommandPacket* request, CCommandPacket* reply) {
  CCommandTargetList* list = Module().targetList;
  if (list == nullptr) return ZEP_STATUS_NOT_FOUND;
  return list->SendToTargets(request, reply);
}

const CRoutes kRoutes = {DispatchByCommand, SendToChildren};

}  // namespace

extern "C" int __cdecl SendCommand(CCommandPacket* request, CCommandPacket* reply) {
  return RouteCommand(kRoutes, request, reply, 0);
}
