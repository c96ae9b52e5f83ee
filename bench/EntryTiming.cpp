/*
 * Log lines drive a two-step clock: a call line picks a sum and notes the time, and the next
 * returned line adds what has passed to that sum.
 */
#include "bench/EntryTiming.h"

#include <string.h>

#include "bench/Timing.h"

namespace {
// Compared whole by strcmp, so spelling and leading spaces must stay exactly as the module writes
// them.
const char kCallLine[] = "    CALL PROCIDURE TO GET INFORMATION...";
const char kStopLine[] = "    CALL STOPDLL...";
const char kReturnedLine[] = "    RETURNED...";

CEntryTiming g_timing;
double* g_running = nullptr;  // the sum that the next "RETURNED" line ends
double g_since = 0;
}  // namespace

int EntryTimingParent(CCommandPacket* request, CCommandPacket* reply) {
  if (strncmp(request->target, ZEP_TARGET_WRITELOG, ZEP_TARGET_SIZE) != 0) return 0;
  const char* text = reinterpret_cast<const char*>(request->value);
  if (strcmp(text, kCallLine) == 0) {
    g_running = &g_timing.entrySeconds;
    ++g_timing.entries;
    g_since = NowSeconds();
  } else if (strcmp(text, kStopLine) == 0) {
    g_running = &g_timing.stopSeconds;
    g_since = NowSeconds();
  } else if (g_running != nullptr && strcmp(text, kReturnedLine) == 0) {
    *g_running += NowSeconds() - g_since;
    g_running = nullptr;
  }
  return 0;
}

void ResetEntryTiming() {
  g_timing = CEntryTiming();
  // A returned line whose call came before the reset now adds nothing.
  g_running = nullptr;
}

CEntryTiming EntryTiming() { return g_timing; }
