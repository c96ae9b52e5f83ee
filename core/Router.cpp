// Routing by target name: the module itself, the parent entry, or the names of others.
#include "core/Dispatcher.h"
#include "core/LogForwarding.h"
#include "core/ModuleFrame.h"
#include "core/TargetName.h"

namespace {

// Compared with constant names, so that each comparison is a few instructions.
constexpr CTargetName kOwnName(kModuleName);
constexpr CTargetName kBroadcast(ZEP_TARGET_BROADCAST);
constexpr CTargetName kParent(ZEP_TARGET_PARENT);
constexpr CTargetName kWriteLog(ZEP_TARGET_WRITELOG);

int RouteToParent(const CRoutes& routes, CCommandPacket* wrapper, CCommandPacket* reply, int depth) {
  CModuleFrame& frame = Frame();
  if (frame.parentEntry == nullptr) {
    FillReply(reply, ZEP_STATUS_NO_PARENT, 0, nullptr, 0, frame.app.Name());
    return ZEP_STATUS_NO_PARENT;
  }
  CCommandPacket* inner = reinterpret_cast<CCommandPacket*>(wrapper->value);
  if (inner == nullptr) return ZEP_STATUS_NO_PACKET;  // a wrapper that carries nothing
  if (kOwnName.Matches(inner->target)) {
    CCommandPacket* record =
        wrapper->command == ZEP_CMD_RELAY ? reinterpret_cast<CCommandPacket*>(inner->value) : inner;
    return RouteCommand(routes, record, reply, depth + 1);
  }
  return frame.parentEntry(wrapper, reply);
}

}  // namespace

int RouteCommand(const CRoutes& routes, CCommandPacket* request, CCommandPacket* reply, int depth) {
  CModuleFrame& frame = Frame();
  // Relays addressed to the module are unwrapped in this loop, one level per turn.
  for (;; ++depth) {
    if (request == nullptr) return ZEP_STATUS_NO_PACKET;
    if (reply == nullptr) return ZEP_STATUS_NO_REPLY;
    if (depth > kMaxRecordNesting) {
      LogF("ERROR:Records nested deeper than %d levels are not executed", kMaxRecordNesting);
      FillReply(reply, ZEP_STATUS_NOT_EXECUTED, 0, nullptr, 0, frame.app.Name());
      return ZEP_STATUS_NOT_EXECUTED;
    }
    if (!kOwnName.Matches(request->target) && !kBroadcast.Matches(request->target)) break;
    if (request->command != ZEP_CMD_RELAY) return routes.dispatchOwn(request, reply);
    request = reinterpret_cast<CCommandPacket*>(request->value);
  }
  if (kParent.Matches(request->target)) return RouteToParent(routes, request, reply, depth);
  if (kWriteLog.Matches(request->target)) {
    if (frame.parentEntry == nullptr) {
      FillReply(reply, ZEP_STATUS_NO_PARENT, 0, nullptr, 0, frame.app.Name());
      return ZEP_STATUS_NO_PARENT;
    }
    frame.parentEntry(request, reply);
    return ZEP_STATUS_SUCCESS;
  }
  return routes.sendToOthers(request, reply);
}
