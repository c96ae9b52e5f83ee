// bench_child.dll: a child command target that accepts the parent entry, answers INIT and FIN,
// and reports four class ids. The benchmark loads 50 copies of it.
#include "veldrask/CommandPacket.h"

namespace {
const char kName[] = "BENCHCHILD";
const int kClassIds = 4;
const uint32_t kFirstClassId = 0x10200000;
}  // namespace

extern "C" int __cdecl SendCommand(CCommandPacket* request, CCommandPacket* reply) {
  switch (request->command) {
    case ZEP_CMD_SET_PENTRY:
    case ZEP_CMD_INIT:
    case ZEP_CMD_FIN:
      FillReply(reply, ZEP_STATUS_SUCCESS, 0, nullptr, 0, kName);
      return ZEP_STATUS_SUCCESS;
    case ZEP_CMD_ENUM_CLASS_ID:
      if (request->status >= 0 && request->status < kClassIds) {
        FillReply(reply, ZEP_STATUS_SUCCESS, kFirstClassId + static_cast<uint32_t>(request->status), nullptr, 0,
                  kName);
        return ZEP_STATUS_SUCCESS;
      }
      FillReply(reply, ZEP_STATUS_BAD_COMMAND, 0, nullptr, 0, kName);
      return ZEP_STATUS_BAD_COMMAND;
    default:
      return ZEP_STATUS_NOT_FOUND;
  }
}
