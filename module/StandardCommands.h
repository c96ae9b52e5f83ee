// Dispatch by command code for records addressed to the module or to "&BROADCAST" (relays are
// unwrapped by the router before they get here).
#pragma once

#include "classlib/String.h"
#include "veldrask/CommandPacket.h"

int DispatchByCommand(CCommandPacket* request, CCommandPacket* reply);

// The name held in a record's data area: the bytes before the first NUL, or all 1024 bytes when
// the area holds no NUL.
CString NameFromData(const CCommandPacket* record);
// True when the data area, read as a NUL-terminated string within its 1024 bytes, equals name.
bool DataEquals(const CCommandPacket* record, const char* name);
