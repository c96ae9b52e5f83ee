// ZEP_CMD_VELDRASK_CHECK: one collection of system information at a time, system-wide.
#pragma once

#include "sysinfo/SysInfoState.h"
#include "veldrask/CommandPacket.h"

// Name of the mutex whose existence marks a collection in progress.
extern const char kCollectionMutexName[];

// Collects into state in the old style (negative status: the add-ons, category mask in value) or
// the new style (the child that serves the class id in value). Writes the reply and returns its
// status: 0 when the collection ran, 3 while another one runs, 1 without a child target list.
int CheckCommand(CCommandPacket* request, CCommandPacket* reply, CSysInfoState& state);

// True from the moment a CHECK of this module starts collecting until it has written its reply.
// CLEAR and FIN, which release what a collection is using, are refused meanwhile with
// ZEP_STATUS_NOT_EXECUTED and this log line; add-ons and children may send them from inside the
// collection, and other threads at any time.
bool IsCollecting(const CSysInfoState& state);
extern const char kCollectionRunningLine[];
