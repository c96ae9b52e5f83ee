/*
 * Plays the host's side for the module: InstallBenchParent hands over BenchParentEntry, which
 * stores and counts log lines and answers other records with a fixed value. The counters are plain
 * globals without a lock.
 */
#include "bench/BenchParent.h"

#include <string.h>

#include "core/Dispatcher.h"

namespace {
char g_line[256];
unsigned long g_lines = 0;
// Not copied: the prefix must outlive the watch.
const char* g_watch = nullptr;
size_t g_watchLength = 0;
unsigned long g_watched = 0;
}  // namespace

int BenchParentEntry(CCommandPacket* request, CCommandPacket* reply) {
  if (request->target[0] == '&' && request->target[1] == 'W') {  // "&WRITELOG"
    const char* text = reinterpret_cast<const char*>(request->value);
    size_t n = 0;
    // Longer lines are cut to 255 characters; the prefix test below reads the full text.
    while (n < sizeof(g_line) - 1 && text[n] != '\0') {
      g_line[n] = text[n];
      ++n;
    }
    g_line[n] = '\0';
    ++g_lines;
    if (g_watch != nullptr && strncmp(text, g_watch, g_watchLength) == 0) ++g_watched;
    // The reply stays untouched for a log line.
    return 0;
  }
  reply->command = ZEP_CMD_REPLY;
  reply->status = ZEP_STATUS_SUCCESS;
  reply->value = kBenchAnswerValue;
  return 0;
}

unsigned long BenchParentLines() { return g_lines; }
const char* BenchParentLastLine() { return g_line; }

void BenchParentWatch(const char* prefix) {
  g_watch = prefix;
  g_watchLength = prefix ? strlen(prefix) : 0;
  g_watched = 0;
}

unsigned long BenchParentWatched() { return g_watched; }

void InstallBenchParent() {
  CCommandPacket install;
  CCommandPacket reply;
  FillPacket(&install, ZEP_CMD_SET_PENTRY, 0, reinterpret_cast<uintptr_t>(&BenchParentEntry), nullptr, 0, "VELDRASK");
  SendCommand(&install, &reply);
}
