// The module's command entry point and the routines of the standard commands.
#pragma once

#include "veldrask/CommandPacket.h"

class CCommandTargetList;

// Exported entry point: routes request by its target and returns the status it wrote.
extern "C" int __cdecl SendCommand(CCommandPacket* request, CCommandPacket* reply);

// Routes a record that arrived nested depth records deep inside relays or "&PARENT" wrappers
// addressed to this module.
int RouteCommand(CCommandPacket* request, CCommandPacket* reply, int depth);

// Records may nest through relays and self-addressed "&PARENT" wrappers at most this deep; a
// deeper chain (a loop, in practice) is answered with ZEP_STATUS_NOT_EXECUTED.
const int kMaxRecordNesting = 64;

// ZEP_CMD_INIT: creates the child target list and runs the class-id enumeration (0 or 11).
int InitModule();
// ZEP_CMD_FIN: releases what was collected, the children and the list (0, or 1 without a list;
// 3, changing nothing, while a collection runs).
int FinishModule();

// Reply of ZEP_CMD_ENUM_CHILD: the child names one after another; 1 when a list was given.
int FillChildListReply(CCommandPacket* reply, CCommandTargetList* list, const char* name);
// Appends the module's own name to a name-list reply (status ZEP_STATUS_NAME_LIST). Does nothing
// when the reply's data does not hold value strings or the name does not fit behind them.
void AppendNameToReply(CCommandPacket* reply);
