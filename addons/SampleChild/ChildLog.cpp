/*
 * Holds the parent's entry point in one pointer for the whole module and wraps each log line in a
 * packet for it.
 */
#include "ChildLog.h"

#include <string.h>

const char kChildName[] = "SAMPLECHILD";

namespace {
ZEP_SENDCOMMAND g_parentEntry = nullptr;
}  // namespace

void SetParentEntry(ZEP_SENDCOMMAND entry) { g_parentEntry = entry; }
ZEP_SENDCOMMAND ParentEntry() { return g_parentEntry; }

void ChildLog(const char* text) {
  if (g_parentEntry == nullptr) return;
  CCommandPacket record;
  CCommandPacket reply;
  // The length counts the closing NUL: 11 characters give 12.
  FillPacket(&record, ZEP_CMD_NONE, 0, reinterpret_cast<uintptr_t>(text), kChildName,
             static_cast<int>(strlen(kChildName)) + 1, ZEP_TARGET_WRITELOG);
  g_parentEntry(&record, &reply);
}
