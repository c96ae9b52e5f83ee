// Maker-dependent requests to OVSPMGR: the request travels in a relay record to MORLAPEX, which
// the "&PARENT" wrapper carries up.
#include <string.h>

#include "exports/ParentRequest.h"
#include "veldrask/AddOn.h"

namespace {
const char kOvspmgrName[] = "OVSPMGR";
}  // namespace

int __cdecl GetOVDependInfo(unsigned long command, unsigned long subCode, unsigned long* result, char* text,
                            int size) {
  CCommandPacket request;
  CCommandPacket relay;
  CCommandPacket reply;
  FillPacket(&request, static_cast<uint32_t>(command), static_cast<int32_t>(subCode), 0, nullptr, 0, kOvspmgrName);
  FillPacket(&relay, ZEP_CMD_RELAY, 0, reinterpret_cast<uintptr_t>(&request), nullptr, 0, kMorlapexName);
  SendThroughParent(&relay, &reply);
  if (!IsSuccessfulReply(reply)) return 0;
  if (result != nullptr) *result = static_cast<unsigned long>(reply.value);
  if (text != nullptr && size > 0) {
    // At most size - 1 characters, and never beyond the reply's data area when it holds no NUL.
    size_t limit = static_cast<size_t>(size - 1) < sizeof(reply.data) ? static_cast<size_t>(size - 1) : sizeof(reply.data);
    const void* nul = memchr(reply.data, 0, limit);
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - reply.data) : limit;
    memcpy(text, reply.data, n);
    text[n] = '\0';
  }
  return 1;
}
