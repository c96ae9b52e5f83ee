/*
 * Runs one collection and answers with its value. CheckCommand turns requests away when there is
 * no child list or the named mutex already exists, then marks the module as collecting, asks for a
 * result header and branches on the sign of the request's status. The old style registers the
 * add-ons and returns the header's address; the new style passes the request to one child and
 * returns that child's value.
 */
#include "sysinfo/CheckCommand.h"

#include "core/Dispatcher.h"
#include "core/LogForwarding.h"
#include "core/ModuleFrame.h"
#include "sysinfo/CategoryCollection.h"
#include "sysinfo/ExInfoDllList.h"
#include "sysinfo/ResultHeader.h"
#include "targets/CommandTargetList.h"
#include "veldrask/win32/ScopedHandle.h"

const char kCollectionMutexName[] = "hVELDRASK_GETTING_INFO";
const char kCollectionRunningLine[] = "  ERROR : COLLECTION IN PROGRESS";

namespace {
const char kEquals43[] = "===========================================";

// Marks this module's collection for its lifetime.
class CCollectionInProgress {
public:
  explicit CCollectionInProgress(CSysInfoState& state) : m_state(state) { m_state.collecting = true; }
  // Also runs when an exception leaves the scope, so CLEAR and FIN are not refused for good.
  ~CCollectionInProgress() { m_state.collecting = false; }
  CCollectionInProgress(const CCollectionInProgress&) = delete;
  CCollectionInProgress& operator=(const CCollectionInProgress&) = delete;

private:
  CSysInfoState& m_state;
};

void LogErrorBanner(const char* what) {
  Log(kEquals43);
  Log("====              ERROR                ====");
  Log(what);
  Log(kEquals43);
}

// The add-ons must be listed before the collection reads them. The returned header stays owned by
// state, so the requester's pointer holds only until CLEAR or FIN releases it.
uintptr_t CollectOldStyle(CSysInfoState& state, uint32_t mask) {
  LoadExDLLs(state.exInfoDlls);
  CollectOldStyleInfo(state, mask);
  return reinterpret_cast<uintptr_t>(state.resultHeader);
}

// Hands the request to the child that serves its class id: loaded, initialised, then asked.
// The child's reply value, or 0 when a step failed.
uintptr_t CollectNewStyle(const CCommandPacket* request, CSysInfoState& state) {
  Log(kEquals43);
  Log("==== GET NEW STYLE SYSTEM INFORMATIONS ====");
  Log(kEquals43);
  LogF("    COMMAND  = 0x%08X", static_cast<unsigned>(request->status));
  LogF("    CLASS ID = 0x%08X", static_cast<unsigned>(request->value));
  Log(kEquals43);
  CString name = state.classIds.FindTargetName(static_cast<uint32_t>(request->value));
  LogF("    TARGET   = <%s>", (const char*)name);
  Log(kEquals43);
  if (state.children->LoadTarget(SendCommand, name) < 1) {
    LogErrorBanner("====        LOAD COMMAND TARGET        ====");
    return 0;
  }
  CCommandPacket childRequest;
  CCommandPacket childReply;
  // EnumClassIds finished and unloaded the children after its queries, so the child needs a fresh
  // INIT before the CHECK. Both packets carry the request's status and class id unchanged.
  FillPacket(&childRequest, ZEP_CMD_INIT, request->status, request->value, nullptr, 0, name);
  if (state.children->SendToTargets(&childRequest, &childReply) != ZEP_STATUS_SUCCESS) {
    LogErrorBanner("====           INITIALIZED             ====");
    return 0;
  }
  FillPacket(&childRequest, ZEP_CMD_VELDRASK_CHECK, request->status, request->value, nullptr, 0, name);
  if (state.children->SendToTargets(&childRequest, &childReply) != ZEP_STATUS_SUCCESS) {
    LogErrorBanner("====      GET SYSTEM INFORMATION       ====");
    return 0;
  }
  Log(kEquals43);
  LogF("         RETURN STATUS = 0x%08X", static_cast<unsigned>(childReply.status));
  LogF("         RETURNED  PTR = 0x%08X", static_cast<unsigned>(childReply.value));
  Log(kEquals43);
  return childReply.value;
}

int Reply(CCommandPacket* reply, int status, uintptr_t value) {
  FillReply(reply, status, value, nullptr, 0, Frame().app.Name());
  return status;
}

}  // namespace

int CheckCommand(CCommandPacket* request, CCommandPacket* reply, CSysInfoState& state) {
  Log("  COMMAND : ZEP_CMD_VELDRASK_CHECK");
  if (state.children == nullptr) {
    Log("  ERROR : NO COMMAND TARGETS");
    return Reply(reply, ZEP_STATUS_NOT_INITIALIZED, 0);
  }
  // Default security, not owned: only its existence matters. Failing to create it altogether
  // leaves the collection unguarded.
  HANDLE created = CreateMutexA(nullptr, FALSE, kCollectionMutexName);
  // CreateMutexA also succeeds when the mutex exists, and only the last error tells; it is read
  // before another call can overwrite it.
  DWORD error = GetLastError();
  CScopedHandle mutex(created);
  if (mutex.IsValid() && error == ERROR_ALREADY_EXISTS) {
    // The name lives as long as a handle to it is open, so keeping this one could block requests
    // after the other collection has ended.
    mutex.Close();
    return Reply(reply, ZEP_STATUS_NOT_EXECUTED, 0);
  }
  uintptr_t value = 0;
  {
    CCollectionInProgress collecting(state);
    CreateResultHeader(state);  // without a header the collection still runs and logs so
    // Status -1 with value 0x00010000 runs the old style for category bit 16; status 0 with the
    // same value asks the child that serves class id 0x00010000.
    value = request->status < 0 ? CollectOldStyle(state, static_cast<uint32_t>(request->value))
                                : CollectNewStyle(request, state);
    mutex.Close();
  }
  // A new-style step that failed still replies success, with value 0.
  return Reply(reply, ZEP_STATUS_SUCCESS, value);
}

bool IsCollecting(const CSysInfoState& state) { return state.collecting; }
