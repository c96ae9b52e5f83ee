/*
 * Predicts where a request ends up by following carried records in a loop, one nesting level per
 * pass, until a rule gives a result. It only reads the records and the two state flags.
 */
#include "RouteModel.h"

#include <string.h>

namespace {
bool Names(const CCommandPacket* record, const char* name) {
  return strncmp(record->target, name, ZEP_TARGET_SIZE) == 0;
}
}  // namespace

CRouteModel::Result CRouteModel::Route(const CCommandPacket* request, const CCommandPacket* reply) const {
  for (int depth = 0;; ++depth) {
    if (request == nullptr) return {RouteEnd::kNoPacket, nullptr};
    if (reply == nullptr) return {RouteEnd::kNoReply, nullptr};
    // With 64 relays around a command, the command is looked at with depth 64 and still carried
    // out; a 65th relay gives kTooDeep.
    if (depth > kRouteMaxNesting) return {RouteEnd::kTooDeep, nullptr};
    const CCommandPacket* carried = reinterpret_cast<const CCommandPacket*>(request->value);
    if (Names(request, "VELDRASK") || Names(request, ZEP_TARGET_BROADCAST)) {
      if (request->command != ZEP_CMD_RELAY) return {RouteEnd::kCommand, request};
      request = carried;
      continue;
    }
    if (Names(request, ZEP_TARGET_PARENT)) {
      if (!parentInstalled) return {RouteEnd::kNoParent, nullptr};
      if (carried == nullptr) return {RouteEnd::kNoPacket, nullptr};
      if (!Names(carried, "VELDRASK")) return {RouteEnd::kParent, nullptr};
      // Under the relay command the carried record is itself skipped and its value followed, which
      // may be null and then gives kNoPacket.
      request = request->command == ZEP_CMD_RELAY ? reinterpret_cast<const CCommandPacket*>(carried->value) : carried;
      continue;
    }
    if (Names(request, ZEP_TARGET_WRITELOG)) return {parentInstalled ? RouteEnd::kWriteLog : RouteEnd::kNoParent, nullptr};
    return {initialised ? RouteEnd::kChildren : RouteEnd::kNotFound, nullptr};
  }
}
