// The routing's part of the module-wide state: the module's identity and the parent entry that
// the host installed. One instance per loaded module, constructed at load.
#pragma once

#include "core/ModuleApp.h"
#include "veldrask/CommandPacket.h"

struct CModuleFrame {
  CModuleApp app;
  // Installed by ZEP_CMD_SET_PENTRY. While it is null, log lines are dropped and upward records
  // are answered with ZEP_STATUS_NO_PARENT.
  ZEP_SENDCOMMAND parentEntry = nullptr;
};

// The one instance, defined in ModuleFrame.cpp; reached through Frame().
extern CModuleFrame g_moduleFrame;

// The module's frame, without a call on the path of every record. Detach leaves nothing behind
// that it would have to release.
inline CModuleFrame& Frame() { return g_moduleFrame; }
