// An example child command target named EXAMPLE. It serves two class ids, logs through the
// parent entry that its parent module installs, and answers the commands that a parent sends
// to its children, the name lists included (see veldrask/Child.h). Register it with a string value EXAMPLE = <path of
// example_child.dll> under the parent's CommandTarget key.
#include <stdint.h>
#include <string.h>

#include "veldrask/Child.h"

namespace {

const char kName[] = "EXAMPLE";
const char kDescription[] = "example child command target";
const uint32_t kClassIds[] = {0x00010001, 0x00010002};

// The parent's SendCommand, installed by ZEP_CMD_SET_PENTRY: the only way upward.
ZEP_SENDCOMMAND g_parent = nullptr;

void Log(const char* text) {
  if (g_parent == nullptr) return;
  CCommandPacket request;
  CCommandPacket reply;
  FillPacket(&request, ZEP_CMD_NONE, 0, reinterpret_cast<uintptr_t>(text), kName,
             static_cast<int>(sizeof(kName)), ZEP_TARGET_WRITELOG);
  g_parent(&request, &reply);
}

int Reply(CCommandPacket* reply, int32_t status, uintptr_t value = 0) {
  FillReply(reply, status, value, nullptr, 0, kName);
  return status;
}

bool DataIsMyName(const CCommandPacket* request) {
  return memcmp(request->data, kName, sizeof(kName)) == 0;
}

bool IsForMe(const CCommandPacket* request) {
  return strncmp(request->target, kName, ZEP_TARGET_SIZE) == 0 ||
         strncmp(request->target, ZEP_TARGET_BROADCAST, ZEP_TARGET_SIZE) == 0;
}

}  // namespace

extern "C" int __cdecl SendCommand(CCommandPacket* request, CCommandPacket* reply) {
  if (request == nullptr) return ZEP_STATUS_NO_PACKET;
  if (reply == nullptr) return ZEP_STATUS_NO_REPLY;
  if (!IsForMe(request)) return ZEP_STATUS_NOT_FOUND;  // the parent offers it to the next child
  switch (request->command) {
    case ZEP_CMD_SET_PENTRY:
      g_parent = reinterpret_cast<ZEP_SENDCOMMAND>(request->value);
      Log("EXAMPLE:parent entry installed");
      return Reply(reply, ZEP_STATUS_SUCCESS);
    case ZEP_CMD_INIT:
      Log("EXAMPLE:initialised");
      return Reply(reply, ZEP_STATUS_SUCCESS);
    case ZEP_CMD_FIN:
      Log("EXAMPLE:finished");
      return Reply(reply, ZEP_STATUS_SUCCESS);
    case ZEP_CMD_GET_VERSION:
      FillVersionReply(reply, 1, 0, kName, kDescription);
      return ZEP_STATUS_SUCCESS;
    case ZEP_CMD_ENUM_CLASS_ID: {
      // The index is in status; the first index past the list ends the parent's questions.
      int32_t index = request->status;
      if (index < 0 || index >= static_cast<int32_t>(sizeof(kClassIds) / sizeof(kClassIds[0]))) {
        return Reply(reply, ZEP_STATUS_BAD_COMMAND);
      }
      return Reply(reply, ZEP_STATUS_SUCCESS, kClassIds[index]);
    }
    case ZEP_CMD_FIND_CHILD:
      // Without children of its own, a child finds only itself: a list of one name.
      if (DataIsMyName(request)) {
        FillReply(reply, ZEP_STATUS_NAME_LIST, 1, kName, static_cast<int>(sizeof(kName)), kName);
      }
      return ZEP_STATUS_SUCCESS;
    case ZEP_CMD_ROOT:
      // Adds its name to the list that the modules above have begun.
      if (reply->value == 0) reply->value = 1;
      reply->status = ZEP_STATUS_NAME_LIST;
      AppendNameToList(reply, kName);
      return ZEP_STATUS_SUCCESS;
    default:
      return Reply(reply, ZEP_STATUS_BAD_COMMAND);
  }
}
