// The classes of information that this child serves for the new-style CHECK, and the records it
// answers with. Records stay valid until ZEP_CMD_FIN.
#pragma once

#include <stdint.h>

#include "veldrask/SysInfoData.h"

// Class ids in the order in which ZEP_CMD_ENUM_CLASS_ID reports them.
const uint32_t kClassIdMemory = 0x00100001u;  // memory load and sizes
const uint32_t kClassIdClock = 0x00100002u;   // local and UTC time, time since start

// The class id at index, or false past the last one.
bool ClassIdAt(int32_t index, uint32_t* classId);
// A new record tree for classId, kept by this child until ReleaseClassRecords; null for a class
// id that it does not serve.
CSysInfoData* CollectClass(uint32_t classId);
// Destroys every record tree that CollectClass returned.
void ReleaseClassRecords();
