// A parent entry that times the add-ons' own code inside the module's collections, from the lines
// that the module writes around it: each entry procedure's call, and each StopDLL call. Upward
// requests are answered with nothing.
#pragma once

#include "veldrask/CommandPacket.h"

struct CEntryTiming {
  double entrySeconds = 0;  // in the entry procedures
  int entries = 0;
  double stopSeconds = 0;   // in StopDLL
};

int EntryTimingParent(CCommandPacket* request, CCommandPacket* reply);
// Forgets what was timed so far.
void ResetEntryTiming();
// What was timed since the last reset.
CEntryTiming EntryTiming();
