// ZEP_CMD_VELDRASK_CHECK: one collection of system information at a time, system-wide.
#pragma once

#include "veldrask/CommandPacket.h"

// Name of the mutex whose existence marks a collection in progress.
extern const char kCollectionMutexName[];

// Collects in the old style (negative status: the add-ons, category mask in value) or the new
// style (the child that serves the class id in value). Writes the reply and returns its status:
// 0 when the collection ran, 3 while another one runs, 1 without a child target list.
int CheckCommand(CCommandPacket* request, CCommandPacket* reply);
