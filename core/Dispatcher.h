// The module's command entry point and the router behind it. The router knows the module's own
// name and the special targets; what becomes of records for the module itself and of records
// for other names is handed to it by the layer that ties the subsystems together.
#pragma once

#include "veldrask/CommandPacket.h"

// Exported entry point: routes request by its target and returns the status it wrote. Defined
// above every subsystem, where the router meets the standard commands and the children.
extern "C" int __cdecl SendCommand(CCommandPacket* request, CCommandPacket* reply);

// Where the router hands records on.
struct CRoutes {
  // A record for the module itself or for "&BROADCAST", its relays unwrapped: carried out.
  ZEP_SENDCOMMAND dispatchOwn;
  // A record for any other name than the module's own and the special targets.
  ZEP_SENDCOMMAND sendToOthers;
};

// Routes a record that arrived nested depth records deep inside relays or "&PARENT" wrappers
// addressed to this module.
int RouteCommand(const CRoutes& routes, CCommandPacket* request, CCommandPacket* reply, int depth);

// Records may nest through relays and self-addressed "&PARENT" wrappers at most this deep; a
// deeper chain (a loop, in practice) is answered with ZEP_STATUS_NOT_EXECUTED.
const int kMaxRecordNesting = 64;
