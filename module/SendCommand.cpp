// The exported entry point: the router of core/, handing the module's own records to the
// standard commands and records for other names to the child target list.
#include "core/Router.h"
#include "module/ModuleState.h"
#include "module/StandardCommands.h"
#include "targets/CommandTargetList.h"

namespace {

struct CModuleRoutes {
  static int DispatchOwn(CCommandPacket* request, CCommandPacket* reply) { return DispatchByCommand(request, reply); }
  // Without a child target list, no module of that name is known.
  static int SendToOthers(CCommandPacket* request, CCommandPacket* reply) {
    CCommandTargetList* list = Module().targetList;
    if (list == nullptr) return ZEP_STATUS_NOT_FOUND;
    return list->SendToTargets(request, reply);
  }
};

}  // namespace

extern "C" int __cdecl SendCommand(CCommandPacket* request, CCommandPacket* reply) {
  return RouteCommand<CModuleRoutes>(request, reply, 0);
}
