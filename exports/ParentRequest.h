// How the service forwarders reach MORLAPEX: an inner request wrapped in a "&PARENT" record and
// handed to the module's own SendCommand, which passes the wrapper to the host's parent entry.
#pragma once

#include "veldrask/CommandPacket.h"

extern const char kMorlapexName[];  // "MORLAPEX"

// Wraps carried (target "&PARENT", command ZEP_CMD_NONE, status 0, value its address, data zero)
// and sends the wrapper with reply through SendCommand; what SendCommand returns is not used.
void SendThroughParent(CCommandPacket* carried, CCommandPacket* reply);

// A reply that MORLAPEX answered (command ZEP_CMD_REPLY) with status 0.
bool IsSuccessfulReply(const CCommandPacket& reply);
