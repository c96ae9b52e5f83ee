// The module's private commands: CHECK, CLEAR and SET_EXE.
#pragma once

#include "sysinfo/SysInfoState.h"
#include "veldrask/CommandPacket.h"

// Carries out a private command on state, writes the reply and returns the status written.
int HandlePrivateCommand(CCommandPacket* request, CCommandPacket* reply, CSysInfoState& state);
