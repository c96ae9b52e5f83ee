/*
 * Replays by hand the INIT sequence over the listed children, with its log lines, so that it can
 * be timed as a floor. The registry list is read completely before any child is loaded; then each
 * child goes through load, INIT, enumeration, FIN and unload before the next one starts. Log lines
 * go straight to BenchParentEntry, while the parentEntry argument is only passed on to the
 * children.
 */
#include "bench/InitFloor.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "bench/BenchParent.h"
#include "core/Dispatcher.h"
#include "veldrask/win32/RegistryKey.h"

namespace {

const char kModuleName[] = "VELDRASK";
const char kEquals43[] = "===========================================";
const char kHyphens43[] = "-------------------------------------------";
const DWORD kRegistryBufferSize = 1024;

// One log line as the module writes it: formatted, then a record and a fresh reply handed to the
// parent entry.
void FloorLog(const char* format, ...) {
  // Longer lines are cut to 511 characters by vsnprintf, which can happen because a path may come
  // from a 1024-byte registry buffer.
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  CCommandPacket record;
  CCommandPacket reply;
  CopyTargetName(record.target, ZEP_TARGET_WRITELOG);
  record.command = ZEP_CMD_NONE;
  record.status = 0;
  // The record carries the address of this stack buffer, not the text, so the line is valid only
  // until BenchParentEntry returns.
  record.value = reinterpret_cast<uintptr_t>(text);
  memcpy(record.data, kModuleName, sizeof(kModuleName));
  BenchParentEntry(&record, &reply);
}

// ReadChildren fills the two strings and LoadChild the two pointers. Nothing here frees the module
// on destruction; InitByHand does that after FIN.
struct CFloorChild {
  std::string name;
  std::string path;
  HMODULE module = nullptr;
  ZEP_SENDCOMMAND entry = nullptr;
};

// A record for the child and its answer, with the lines around the send.
int SendToChild(const CFloorChild& child, CCommandPacket* request, CCommandPacket* reply) {
  FloorLog("CT:SendCommand to COMMAND TARGET (%s)", child.name.c_str());
  if (reply->command == ZEP_CMD_NONE) {
    FillReply(reply, ZEP_STATUS_NOT_EXECUTED, 0, nullptr, 0, "");
    FloorLog("CT:Requeseted ZEP_CMD_NONE");
  }
  FloorLog("CT:Send Command 0x%08X", static_cast<unsigned>(request->command));
  // The entry must already be set, which LoadChild checks before its first send. Only the class id
  // loop uses the result returned here.
  return child.entry(request, reply);
}

// The children under the key, in registry order, each with its three lines.
std::vector<CFloorChild> ReadChildren(const char* keyPath) {
  std::vector<CFloorChild> children;
  FloorLog("CTLIST:Find CT from Registry Key : %s", keyPath);
  CRegistryKey key;
  // A key that does not open gives an empty list, so InitByHand then returns 0, not -1.
  if (key.Open(HKEY_LOCAL_MACHINE, keyPath, KEY_READ) != ERROR_SUCCESS) return children;
  FloorLog(" CTLIST:Enum CT in Registry...");
  char name[kRegistryBufferSize];
  BYTE data[kRegistryBufferSize];
  for (DWORD index = 0;; ++index) {
    // Both sizes are passed by address and changed by the call, so the full capacity is set again
    // for each value.
    DWORD nameSize = kRegistryBufferSize;
    DWORD dataSize = kRegistryBufferSize;
    DWORD type = 0;
    LONG rc = key.EnumValue(index, name, &nameSize, &type, data, &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;
    CFloorChild child;
    child.name = name;
    // Registry data need not end in a null, so the length is bounded by dataSize: "a.dll" stored
    // as 5 bytes or as 6 with its null both give 5 characters.
    child.path = std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), dataSize));
    FloorLog("CT:Set COMMAND TARGET (%s): Path = %s", child.name.c_str(), child.path.c_str());
    FloorLog("CT:Registerd...");
    children.push_back(std::move(child));
    // The child was moved from, so its path is read back from the list; the number counts from 1.
    FloorLog(" CTLIST:Find CT(%02d) : %s", static_cast<int>(children.size()), children.back().path.c_str());
  }
  FloorLog("CTLIST:Finish...");
  return children;
}

// Loads the child and hands it the parent entry; false when it does not load or has no entry.
bool LoadChild(CFloorChild& child, ZEP_SENDCOMMAND parentEntry) {
  FloorLog("CT:COMMAND TARGET (%s) will be Loaded...", child.name.c_str());
  FloorLog("CT:Try to load COMMAND TARGET (%s) is in %s", child.name.c_str(), child.path.c_str());
  child.module = LoadLibraryA(child.path.c_str());
  if (child.module == nullptr) return false;
  FloorLog("CT:Load success");
  FloorLog("CT:%s - HANDLE 0x%08X", child.name.c_str(), static_cast<unsigned>(reinterpret_cast<uintptr_t>(child.module)));
  child.entry = reinterpret_cast<ZEP_SENDCOMMAND>(GetProcAddress(child.module, "SendCommand"));
  if (child.entry == nullptr) return false;
  CCommandPacket request;
  CCommandPacket reply;
  FloorLog("CT:Set Parent Entry (0x%08X)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(parentEntry)));
  FillPacket(&request, ZEP_CMD_SET_PENTRY, 0, reinterpret_cast<uintptr_t>(parentEntry), nullptr, 0, child.name.c_str());
  SendToChild(child, &request, &reply);
  // The success text has no conversion, so the extra argument is ignored. A refusal is only
  // logged, and the child still counts as loaded.
  FloorLog(reply.status == ZEP_STATUS_SUCCESS ? "CT:Set Success" : "CT:Can not set Parent Entry ... CODE = 0x%08X",
           static_cast<unsigned>(reply.status));
  return true;
}

void Banner(const char* line, const char* middle) {
  FloorLog("%s", line);
  // Passed as an argument, not as the format, since it may hold a child's name with a percent
  // sign.
  FloorLog("%s", middle);
  FloorLog("%s", line);
}

}  // namespace

int InitByHand(const char* keyPath, ZEP_SENDCOMMAND parentEntry) {
  FloorLog("  COMMAND : ZEP_CMD_INIT");
  std::vector<CFloorChild> children = ReadChildren(keyPath);
  std::vector<std::pair<uint32_t, std::string>> directory;
  Banner(kEquals43, "               ENUM CLASS ID");
  CCommandPacket request;
  CCommandPacket reply;
  for (CFloorChild& child : children) {
    // One child that fails ends the whole run, and the ids collected so far are not reported.
    if (!LoadChild(child, parentEntry)) return -1;
    Banner(kHyphens43, ("  COMMAND TARGET = " + child.name).c_str());
    FillPacket(&request, ZEP_CMD_INIT, 0, 0, nullptr, 0, child.name.c_str());
    SendToChild(child, &request, &reply);
    // The first answer other than success ends the list: a child with two ids answers 0 and 1,
    // fails at 2, and adds two entries.
    for (int index = 0;; ++index) {
      FloorLog("    TRY : INDEX = %d", index);
      FillPacket(&request, ZEP_CMD_ENUM_CLASS_ID, index, 0, nullptr, 0, child.name.c_str());
      if (SendToChild(child, &request, &reply) != ZEP_STATUS_SUCCESS) {
        FloorLog("    ERROR ; RETURN ID = 0x%08X", static_cast<unsigned>(reply.status));
        break;
      }
      FloorLog("    SUCCESS : CLASS ID = 0x%08X", static_cast<unsigned>(reply.value));
      directory.emplace_back(static_cast<uint32_t>(reply.value), child.name);
    }
    Banner(kHyphens43, "                    FIN");
    FillPacket(&request, ZEP_CMD_FIN, 0, 0, nullptr, 0, child.name.c_str());
    SendToChild(child, &request, &reply);
    FloorLog("CT:COMMAND TARGET (%s) will unload...", child.name.c_str());
    // Comes after FIN, because the child's entry cannot be called once its library is unloaded.
    FreeLibrary(child.module);
    FloorLog("CT:Requested CT is unloaded");
  }
  Banner(kEquals43, "                    FIN");
  // Ids are appended without comparison, so one reported by two children counts twice.
  return static_cast<int>(directory.size());
}
