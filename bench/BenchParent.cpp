#include "bench/BenchParent.h"

namespace {
char g_line[256];
unsigned long g_lines = 0;
}  // namespace

int BenchParentEntry(CCommandPacket* request, CCommandPacket* reply) {
  if (request->target[0] == '&' && request->target[1] == 'W') {  // "&WRITELOG"
    const char* text = reinterpret_cast<const char*>(request->value);
    size_t n = 0;
    while (n < sizeof(g_line) - 1 && text[n] != '\0') {
      g_line[n] = text[n];
      ++n;
    }
    g_line[n] = '\0';
    ++g_lines;
    return 0;
  }
  reply->command = ZEP_CMD_REPLY;
  reply->status = ZEP_STATUS_SUCCESS;
  reply->value = kBenchAnswerValue;
  return 0;
}

unsigned long BenchParentLines() { return g_lines; }
const char* BenchParentLastLine() { return g_line; }
