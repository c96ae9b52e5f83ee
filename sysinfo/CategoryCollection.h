// The old-style collection: the thirteen categories in their fixed order, each served by the
// add-on entries registered for it.
#pragma once

#include <stdint.h>

#include "sysinfo/SysInfoState.h"
#include "veldrask/SysInfoResult.h"

// Reports progress before every category and collects those whose selection bit (16 to 28) is
// set in mask into state's result header, from state's add-on libraries. Logs and does nothing
// without a header.
void CollectOldStyleInfo(CSysInfoState& state, uint32_t mask);

// Runs every entry of state's add-on libraries whose class is categoryName and links its
// records into the chain at head, with classId in each item. 1 when at least one entry returned
// data, else 0.
int CollectCategory(CSysInfoState& state, const char* categoryName, SysInfoItem** head, uint32_t classId);
