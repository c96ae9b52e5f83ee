// Routing by target name: the module itself, the parent entry, or the names of others. The
// router knows the module's own name and the special targets; what becomes of records for the
// module itself and of records for other names is given by Routes, a class with two static
// functions:
//   int DispatchOwn(CCommandPacket* request, CCommandPacket* reply)   a record for the module
//       itself or for "&BROADCAST", its relays unwrapped: carried out;
//   int SendToOthers(CCommandPacket* request, CCommandPacket* reply)  a record for any other name.
// A template, so that the entry point that instantiates it calls them directly, without a call
// layer of its own on the path of every record.
#pragma once

#include "core/Dispatcher.h"
#include "core/LogForwarding.h"
#include "core/ModuleFrame.h"
#include "core/TargetName.h"

namespace routing {

// Compared with constant names, so that each comparison is a few instructions.
constexpr CTargetName kOwnName(kModuleName);
constexpr CTargetName kBroadcast(ZEP_TARGET_BROADCAST);
constexpr CTargetName kParent(ZEP_TARGET_PARENT);
constexpr CTargetName kWriteLog(ZEP_TARGET_WRITELOG);

}  // namespace routing

// Routes a record that arrived nested depth records deep inside relays or "&PARENT" wrappers
// addressed to this module, and returns the status it wrote.
template <class Routes>
int RouteCommand(CCommandPacket* request, CCommandPacket* reply, int depth);

template <class Routes>
int RouteToParent(CCommandPacket* wrapper, CCommandPacket* reply, int depth) {
  CModuleFrame& frame = Frame();
  if (frame.parentEntry == nullptr) {
    FillReply(reply, ZEP_STATUS_NO_PARENT, 0, nullptr, 0, frame.app.Name());
    return ZEP_STATUS_NO_PARENT;
  }
  CCommandPacket* inner = reinterpret_cast<CCommandPacket*>(wrapper->value);
  if (inner == nullptr) return ZEP_STATUS_NO_PACKET;  // a wrapper that carries nothing
  if (routing::kOwnName.Matches(inner->target)) {
    CCommandPacket* record =
        wrapper->command == ZEP_CMD_RELAY ? reinterpret_cast<CCommandPacket*>(inner->value) : inner;
    return RouteCommand<Routes>(record, reply, depth + 1);
  }
  return frame.parentEntry(wrapper, reply);
}

template <class Routes>
int RouteCommand(CCommandPacket* request, CCommandPacket* reply, int depth) {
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
    if (!routing::kOwnName.Matches(request->target) && !routing::kBroadcast.Matches(request->target)) break;
    if (request->command != ZEP_CMD_RELAY) return Routes::DispatchOwn(request, reply);
    request = reinterpret_cast<CCommandPacket*>(request->value);
  }
  if (routing::kParent.Matches(request->target)) return RouteToParent<Routes>(request, reply, depth);
  if (routing::kWriteLog.Matches(request->target)) {
    if (frame.parentEntry == nullptr) {
      FillReply(reply, ZEP_STATUS_NO_PARENT, 0, nullptr, 0, frame.app.Name());
      return ZEP_STATUS_NO_PARENT;
    }
    frame.parentEntry(request, reply);
    return ZEP_STATUS_SUCCESS;
  }
  return Routes::SendToOthers(request, reply);
}
