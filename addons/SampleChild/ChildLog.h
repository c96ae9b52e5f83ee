// The parent entry that the module installed with ZEP_CMD_SET_PENTRY, and log lines sent
// through it.
#pragma once

#include "veldrask/Child.h"

// This child's target name: at most 15 characters, the name it is registered under.
extern const char kChildName[];

void SetParentEntry(ZEP_SENDCOMMAND entry);
ZEP_SENDCOMMAND ParentEntry();

// Hands text to the parent entry as a "&WRITELOG" record (value = the text's address, data =
// this child's name); dropped while no parent entry is installed.
void ChildLog(const char* text);
