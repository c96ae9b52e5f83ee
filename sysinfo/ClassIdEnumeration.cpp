/*
 * Fills the directory in which a new-style collection later looks up the child for a class id.
 * EnumClassIds takes the children one at a time through load, INIT, queries, FIN and unload, while
 * QueryClassIds turns each successful answer into an entry of class id and child name. The results
 * of load, INIT and FIN are not checked: a child whose first query fails adds nothing, and the
 * walk goes on to the next.
 */
#include "sysinfo/ClassIdEnumeration.h"

#include "core/Dispatcher.h"
#include "core/LogForwarding.h"
#include "targets/CommandTargetList.h"

namespace {
const char kEquals43[] = "===========================================";
const char kHyphens43[] = "-------------------------------------------";

// Asks one loaded (or unloadable) child for its class ids, index after index.
void QueryClassIds(CClassIdDirectory& classIds, CCommandTarget* target, CCommandPacket* request,
                   CCommandPacket* reply) {
  CString name = target->GetName();
  for (int index = 0;; ) {
    if (index >= kMaxClassIdQueries) {
      LogF("    ERROR ; NO END OF CLASS IDS AFTER %d QUERIES", kMaxClassIdQueries);
      return;
    }
    LogF("    TRY : INDEX = %d", index);
    FillPacket(request, ZEP_CMD_ENUM_CLASS_ID, index, 0, nullptr, 0, name);
    int result = target->Send(request, reply);
    // A child with three ids answers indexes 0 to 2 and fails index 3, so the error line below is
    // also how a normal list ends.
    ++index;
    if (result != ZEP_STATUS_SUCCESS) {
      LogF("    ERROR ; RETURN ID = 0x%08X", static_cast<unsigned>(reply->status));
      return;
    }
    LogF("    SUCCESS : CLASS ID = 0x%08X", static_cast<unsigned>(reply->value));
    classIds.Add(static_cast<uint32_t>(reply->value), name);
  }
}

}  // namespace

int EnumClassIds(CSysInfoState& state) {
  if (state.children == nullptr) return ZEP_STATUS_ALREADY_INITIALIZED;
  Log(kEquals43);
  Log("               ENUM CLASS ID");
  Log(kEquals43);
  // One request and one reply serve every send of the run; the reply is never reset.
  CCommandPacket request;
  CCommandPacket reply;
  CCommandTargetList::CWalk walk(*state.children);
  for (POSITION pos = state.children->GetHeadPosition(); pos != nullptr;) {
    CCommandTarget* target = walk.Visit(state.children->GetNext(pos));
    target->Load(SendCommand);
    Log(kHyphens43);
    LogF("  COMMAND TARGET = %s", (const char*)target->GetName());
    Log(kHyphens43);
    FillPacket(&request, ZEP_CMD_INIT, 0, 0, nullptr, 0, target->GetName());
    target->Send(&request, &reply);
    QueryClassIds(state.classIds, target, &request, &reply);
    Log(kHyphens43);
    Log("                    FIN");
    Log(kHyphens43);
    // Sent while the child is still loaded, and also after a failed INIT or query.
    FillPacket(&request, ZEP_CMD_FIN, 0, 0, nullptr, 0, target->GetName());
    target->Send(&request, &reply);
    target->Unload();
  }
  Log(kEquals43);
  Log("                    FIN");
  Log(kEquals43);
  return 0;
}
