// What SendCommand does with a request, worked out from the routing rules before the call: where
// the record ends up, and so what the return value and the reply must show afterwards.
#pragma once

#include "veldrask/CommandPacket.h"

enum class RouteEnd {
  kNoPacket,    // 7, reply untouched
  kNoReply,     // 8
  kTooDeep,     // 3 in the reply and returned, with a log line
  kNoParent,    // 13 in the reply and returned
  kParent,      // handed to the parent entry: its result, its reply
  kWriteLog,    // handed to the parent entry: 0, its reply
  kChildren,    // offered to the child target list: the children's answer
  kNotFound,    // 2, reply untouched (no child target list)
  kCommand,     // carried out by the module: record says which command
};

struct CRouteModel {
  bool parentInstalled = false;
  bool initialised = false;  // the child target list exists

  struct Result {
    RouteEnd end;
    const CCommandPacket* record;  // for kCommand: the record carried out
  };
  // Follows request and reply (the records are not changed) through the routing rules.
  Result Route(const CCommandPacket* request, const CCommandPacket* reply) const;
};

// The module's limit of records nested through relays and "&PARENT" wrappers for itself.
const int kRouteMaxNesting = 64;
