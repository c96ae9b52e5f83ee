// The module's command entry point.
#pragma once

#include "veldrask/CommandPacket.h"

// Exported entry point: routes request by its target (core/Router.h) and returns the status it
// wrote. Defined above every subsystem, where the router meets the standard commands and the
// children.
extern "C" int __cdecl SendCommand(CCommandPacket* request, CCommandPacket* reply);

// Records may nest through relays and self-addressed "&PARENT" wrappers at most this deep; a
// deeper chain (a loop, in practice) is answered with ZEP_STATUS_NOT_EXECUTED.
const int kMaxRecordNesting = 64;
