// Name-list replies: ENUM_CHILD's list of children and the path of FIND_CHILD and ROOT.
#include <string.h>

#include "core/Dispatcher.h"
#include "core/ModuleState.h"
#include "targets/CommandTargetList.h"

int FillChildListReply(CCommandPacket* reply, CCommandTargetList* list, const char* name) {
  reply->command = ZEP_CMD_REPLY;
  CopyTargetName(reply->target, name);
  memset(reply->data, 0, sizeof(reply->data));
  reply->value = 0;
  reply->status = ZEP_STATUS_NOT_INITIALIZED;
  if (list == nullptr) return 0;
  int count = list->GetCount();
  reply->value = static_cast<uint32_t>(count);
  reply->status = ZEP_STATUS_SUCCESS;
  size_t offset = 0;
  for (int i = 0; i < count; ++i) {
    CString child = list->GetNameAt(i);
    size_t length = static_cast<size_t>(child.GetLength());
    if (offset + length + 2 > ZEP_DATA_SIZE) break;
    memcpy(reply->data + offset, (const char*)child, length);
    offset += length + 1;
  }
  return 1;
}

void AppendNameToReply(CCommandPacket* reply) {
  if (reply->status != ZEP_STATUS_NAME_LIST) return;
  // The append position follows the value-th NUL (the start of data when value is 0).
  size_t position = 0;
  uintptr_t seen = 0;
  while (seen < reply->value) {
    const void* nul = memchr(reply->data + position, 0, ZEP_DATA_SIZE - position);
    if (nul == nullptr) return;  // fewer strings than value claims
    position = static_cast<size_t>(static_cast<const char*>(nul) - reply->data) + 1;
    ++seen;
    if (position >= ZEP_DATA_SIZE) {
      if (seen < reply->value) return;
      break;
    }
  }
  const char* own = Module().app.Name();
  size_t length = strnlen(own, ZEP_TARGET_SIZE - 1);
  if (position + length + 1 > ZEP_DATA_SIZE) return;  // the name does not fit behind them
  memcpy(reply->data + position, own, length);
  reply->data[position + length] = '\0';
  ++reply->value;
}
