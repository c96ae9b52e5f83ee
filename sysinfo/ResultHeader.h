// The module's result header of the old-style collections, its category chains and the copies
// of add-on records that the module made for it.
#pragma once

#include <stdint.h>

#include "sysinfo/SysInfoState.h"
#include "veldrask/SysInfoResult.h"

// state's header; created when none exists (76 bytes, zero but for size 76 and class id
// 0x10100000). Null when there is none and allocating one failed.
SysInfoResult* CreateResultHeader(CSysInfoState& state);

// Links record behind the last item of the chain at head of state's header, in constant time.
// ownsRecord: the record is a copy that the module made; it is destroyed with the header.
// Returns 1 when linked; 0 when no item could be allocated (an owned record is destroyed then).
int AppendResultItem(CSysInfoState& state, SysInfoItem** head, uint32_t classId, CSysInfoData* record,
                     bool ownsRecord);

// Frees state's header with its items and the copies they link (never an add-on's own record),
// and clears the pointer to it.
void ReleaseResultHeader(CSysInfoState& state);
