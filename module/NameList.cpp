/*
 * Builds replies holding module names one after another: the whole child list at once, or one more
 * name behind those already there.
 */
#include "module/NameList.h"

#include <string.h>

#include "core/ModuleFrame.h"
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
    // Two bytes stay free for this name's NUL and a closing one: at offset 1010, 12 characters fit
    // and 13 end the list. value still counts every child.
    if (offset + length + 2 > ZEP_DATA_SIZE) break;
    memcpy(reply->data + offset, (const char*)child, length);
    offset += length + 1;
  }
  return 1;
}

void AppendNameToReply(CCommandPacket* reply) { AppendNameToList(reply, Frame().app.Name()); }
