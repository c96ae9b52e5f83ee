// The child's one entry point (contract: veldrask/Child.h). The module hands every record that
// reaches its children to each loaded child in turn until one answers something other than
// ZEP_STATUS_NOT_FOUND, so a child first decides whether a record is meant for it.
#include <stdio.h>
#include <string.h>

#include "ChildLog.h"
#include "ClassRecords.h"
#include "veldrask/Child.h"

namespace {

const int kVersionMajor = 1;
const int kVersionMinor = 0;
const char kDescription[] = "Sample child command target: memory and clock";

const char kLogInit[] = "SAMPLECHILD:INIT";
const char kLogFin[] = "SAMPLECHILD:FIN";
const char kLogParentEntry[] = "SAMPLECHILD:PARENT ENTRY SET";
const char kLogCheck[] = "SAMPLECHILD:CHECK CLASS ID = 0x%08X";
const char kLogUnknownClass[] = "SAMPLECHILD:CLASS ID 0x%08X IS NOT SERVED HERE";

bool IsForThisChild(const char* target) {
  return strncmp(target, kChildName, ZEP_TARGET_SIZE) == 0 ||
         strncmp(target, ZEP_TARGET_BROADCAST, ZEP_TARGET_SIZE) == 0;
}

int Reply(CCommandPacket* reply, int32_t status, uintptr_t value = 0) {
  FillReply(reply, status, value, nullptr, 0, kChildName);
  return status;
}

// A leaf has no children: an empty name list.
int EnumChild(CCommandPacket* reply) {
  memset(reply->data, 0, sizeof(reply->data));
  return Reply(reply, ZEP_STATUS_SUCCESS);
}

bool DataNamesThisChild(const CCommandPacket* request) {
  return strnlen(request->data, ZEP_DATA_SIZE) == strlen(kChildName) &&
         memcmp(request->data, kChildName, strlen(kChildName)) == 0;
}

// The module looks for a module by name. This leaf answers only for itself; for any other name
// it returns ZEP_STATUS_NOT_FOUND, so that the module goes on to ask its next child. The name is
// copied with its NUL: the modules above append their names after it.
int FindChild(const CCommandPacket* request, CCommandPacket* reply) {
  if (!DataNamesThisChild(request)) return ZEP_STATUS_NOT_FOUND;
  FillReply(reply, ZEP_STATUS_NAME_LIST, 1, kChildName, static_cast<int>(strlen(kChildName)) + 1, kChildName);
  return ZEP_STATUS_SUCCESS;
}

// Collects the names from here down: a leaf adds its own name and ends the walk.
int Root(CCommandPacket* reply) {
  if (reply->value == 0) reply->value = 1;
  reply->status = ZEP_STATUS_NAME_LIST;
  AppendNameToList(reply, kChildName);
  return ZEP_STATUS_SUCCESS;
}

int EnumClassId(const CCommandPacket* request, CCommandPacket* reply) {
  uint32_t classId = 0;
  if (!ClassIdAt(request->status, &classId)) return Reply(reply, ZEP_STATUS_NOT_FOUND);
  return Reply(reply, ZEP_STATUS_SUCCESS, classId);
}

// New-style CHECK: value holds the class id, status (0 or more) a sub-command this child does
// not use. The answer is the record's address, valid until FIN.
int Check(const CCommandPacket* request, CCommandPacket* reply) {
  char line[64];
  uint32_t classId = static_cast<uint32_t>(request->value);
  snprintf(line, sizeof(line), kLogCheck, classId);
  ChildLog(line);
  CSysInfoData* record = request->status >= 0 ? CollectClass(classId) : nullptr;
  if (record == nullptr) {
    snprintf(line, sizeof(line), kLogUnknownClass, classId);
    ChildLog(line);
    return Reply(reply, ZEP_STATUS_NOT_EXECUTED);
  }
  return Reply(reply, ZEP_STATUS_SUCCESS, reinterpret_cast<uintptr_t>(record));
}

int Dispatch(CCommandPacket* request, CCommandPacket* reply) {
  switch (request->command) {
    case ZEP_CMD_INIT:
      ChildLog(kLogInit);
      return Reply(reply, ZEP_STATUS_SUCCESS);
    case ZEP_CMD_FIN:
      ChildLog(kLogFin);
      ReleaseClassRecords();
      return Reply(reply, ZEP_STATUS_SUCCESS);
    case ZEP_CMD_GET_VERSION:
      FillVersionReply(reply, kVersionMajor, kVersionMinor, kChildName, kDescription);
      return ZEP_STATUS_SUCCESS;
    case ZEP_CMD_GET_STATUS:
      FillValueReply(reply, 0, kChildName);
      return ZEP_STATUS_SUCCESS;
    case ZEP_CMD_ENUM_CHILD:
      return EnumChild(reply);
    case ZEP_CMD_FIND_CHILD:
      return FindChild(request, reply);
    case ZEP_CMD_ROOT:
      return Root(reply);
    case ZEP_CMD_SET_PENTRY:
      SetParentEntry(reinterpret_cast<ZEP_SENDCOMMAND>(request->value));
      ChildLog(kLogParentEntry);
      return Reply(reply, ZEP_STATUS_SUCCESS);
    case ZEP_CMD_ENUM_CLASS_ID:
      return EnumClassId(request, reply);
    case ZEP_CMD_VELDRASK_CHECK:
      return Check(request, reply);
    default:
      return Reply(reply, ZEP_STATUS_BAD_COMMAND);
  }
}

}  // namespace

extern "C" int __cdecl SendCommand(CCommandPacket* request, CCommandPacket* reply) {
  if (request == nullptr) return ZEP_STATUS_NO_PACKET;
  if (reply == nullptr) return ZEP_STATUS_NO_REPLY;
  // Not for this child: the reply stays as it is, so that the next child can be asked.
  if (!IsForThisChild(request->target)) return ZEP_STATUS_NOT_FOUND;
  return Dispatch(request, reply);
}
