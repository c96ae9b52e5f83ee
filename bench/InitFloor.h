// The floor of the INIT figure: what INIT must do over the children listed under a registry key,
// done by hand without the module. The registry read with its buffers, each child loaded, given
// the parent entry, sent INIT, asked for its class ids index after index (kept in a directory),
// sent FIN and freed, and every log line that the module writes on the way, each a record
// handed to the benchmark's parent entry with a fresh reply.
#pragma once

#include "veldrask/CommandPacket.h"

// keyPath: below HKEY_LOCAL_MACHINE. Returns the number of class ids collected, or -1 when a
// child does not load or has no entry point.
int InitByHand(const char* keyPath, ZEP_SENDCOMMAND parentEntry);
