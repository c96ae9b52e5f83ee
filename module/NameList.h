// Name-list replies: ENUM_CHILD's list of children and the path of FIND_CHILD and ROOT.
#pragma once

#include "veldrask/CommandPacket.h"

class CCommandTargetList;

// Reply of ZEP_CMD_ENUM_CHILD: the child names one after another; 1 when a list was given.
int FillChildListReply(CCommandPacket* reply, CCommandTargetList* list, const char* name);
// Appends the module's own name to a name-list reply (status ZEP_STATUS_NAME_LIST). Does nothing
// when the reply's data does not hold value strings or the name does not fit behind them.
void AppendNameToReply(CCommandPacket* reply);
