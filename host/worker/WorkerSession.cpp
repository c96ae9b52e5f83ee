#include "host/worker/WorkerSession.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "host/output/ArchivedRecords.h"
#include "host/output/HeaderResult.h"
#include "host/output/ResultArchive.h"
#include "host/services/CollectionObserver.h"
#include "host/services/HostRuntime.h"
#include "host/services/RunIdentity.h"
#include "host/worker/CrashGuard.h"
#include "host/worker/RegistrationCheckSession.h"
#include "host/worker/RegistryMirror.h"
#include "host/worker/WorkerChannel.h"
#include "host/worker/WorkerProtocol.h"
#include "veldrask/SysInfoResult.h"

namespace {

const char kRegistrationStart[] = "LoadExDLLs - START";
const char kCategoryStart[] = "Extended SYSTEM INFORMATION DLL : START";
const char kCategoryEnd[] = "Extended SYSTEM INFORMATION DLL : END";
const char kEntryPoint[] = "  Entry Point : ";
const char kHyphens56[] = "--------------------------------------------------------";
const char kPauseVariable[] = "VELDRASK_PAUSE_MS";
// Lines after which an add-on's or a child's code runs as a step of its own.
const char kRegisteringName[] = " DLL NAME : ";
const char kNewStyle[] = "==== GET NEW STYLE SYSTEM INFORMATIONS ====";

bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }

// The lines that open a step the parent must know of before the step's code runs.
bool OpensStep(const std::string& text) {
  return StartsWith(text, kEntryPoint) || StartsWith(text, kRegisteringName) || text == kNewStyle ||
         text == kRegistrationStart;
}

// What reaches the parent entry, sent on; during an old-style collection the records of each
// entry and each category's end are sent as the log lines show them.
class CWorkerObserver : public CCollectionObserver {
public:
  explicit CWorkerObserver(CWorkerChannel& channel) : m_channel(channel) {}

  // Nothing is sent while muted (the worker's own preparations).
  void Mute(bool muted) { m_muted = muted; }
  // The header the collection fills, and the view shown to the module while it opens the add-on key.
  void Follow(const SysInfoResult* header, CRegistryMirror* view) {
    m_header = header;
    m_view = view;
  }

  void OnLogLine(const std::string& source, const std::string& text, int64_t at) override {
    if (m_view != nullptr && m_view->Applied()) m_view->Remove();  // the key is open by now
    if (m_muted) return;
    if (text == kRegistrationStart && m_view != nullptr) m_view->Apply();
    if (m_header != nullptr) Follow(text);
    m_channel.Send(FrameType::kLog, CFrameWriter().Long(at).Text(source).Text(text),
                   OpensStep(text) ? CWorkerChannel::When::kNow : CWorkerChannel::When::kGather);
  }
  void OnProgress(int total, int step, const std::string& text, const std::string& detail) override {
    if (m_muted) return;
    if (total == kSysInfoCategoryCount + 1 && step >= 1 && step <= kSysInfoCategoryCount) m_category = step - 1;
    CFrameWriter payload;
    payload.Word(static_cast<uint32_t>(total)).Word(static_cast<uint32_t>(step)).Text(text).Text(detail);
    m_channel.Send(FrameType::kProgress, payload, CWorkerChannel::When::kNow);
  }
  void OnProblem(const std::string& utf8Line) override {
    if (!m_muted) m_channel.Send(FrameType::kNote, CFrameWriter().Text(utf8Line), CWorkerChannel::When::kGather);
  }

private:
  // Before the line that closes an entry reaches the parent, the records it linked are sent;
  // before the category's end line, the category's end.
  void Follow(const std::string& text) {
    if (text == kCategoryStart) {
      m_inCategory = true;
    } else if (!m_inCategory || m_category < 0) {
      return;
    } else if (StartsWith(text, kEntryPoint)) {
      m_entryOpen = true;
    } else if (text == kHyphens56 && m_entryOpen) {
      m_entryOpen = false;
      SendNewRecords();
    } else if (text == kCategoryEnd) {
      m_inCategory = false;
      m_channel.Send(FrameType::kCategoryDone, CFrameWriter().Word(static_cast<uint32_t>(m_category)),
                     CWorkerChannel::When::kGather);
    }
  }

  void SendNewRecords() {
    const SysInfoItem* item = m_last[m_category] ? m_last[m_category]->next : m_header->categories[m_category];
    std::vector<const CSysInfoData*> records;
    for (; item != nullptr; item = item->next) {
      if (item->record != nullptr) records.push_back(item->record);
      m_last[m_category] = item;
    }
    std::string bytes, error;
    if (!ArchiveRecords(records, &bytes, &error)) {
      // The entry's records cannot travel: none of them do, and its row says why.
      records.clear();
      bytes.clear();
    }
    CFrameWriter payload;
    payload.Word(static_cast<uint32_t>(m_category)).Word(static_cast<uint32_t>(records.size())).Text(error);
    m_channel.Send(FrameType::kEntryRecords, payload.Bytes(bytes), CWorkerChannel::When::kGather);
  }

  CWorkerChannel& m_channel;
  bool m_muted = false;
  const SysInfoResult* m_header = nullptr;
  CRegistryMirror* m_view = nullptr;
  int m_category = -1;
  bool m_inCategory = false;
  bool m_entryOpen = false;
  const SysInfoItem* m_last[kSysInfoCategoryCount] = {};  // the last item sent of each chain
};

bool ReadRequest(WorkerRequest* request) {
  std::string payload;
  char buffer[4096];
  DWORD got = 0;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(in, buffer, sizeof(buffer), &got, nullptr) && got > 0) payload.append(buffer, got);
  return DecodeRequest(payload, request);
}

// The collection pauses of the worker's own first CHECK: none. The user's setting is put back.
class CNoPauses {
public:
  CNoPauses() {
    char value[64];
    DWORD n = GetEnvironmentVariableA(kPauseVariable, value, sizeof(value));
    m_had = n > 0 && n < sizeof(value);
    if (m_had) m_value = value;
    SetEnvironmentVariableA(kPauseVariable, "0");
  }
  ~CNoPauses() { SetEnvironmentVariableA(kPauseVariable, m_had ? m_value.c_str() : nullptr); }

private:
  bool m_had = false;
  std::string m_value;
};

// The module's result header, without collecting anything: a CHECK over no category, with no
// add-on library registered (the view holds none), so that the real CHECK fills a header whose
// chains this worker can read while the module collects.
const SysInfoResult* ProbeHeader(CModuleSession& module, CWorkerObserver& observer, std::string* error) {
  CRegistryMirror empty;
  if (!empty.CreateEmpty(error)) return nullptr;
  observer.Mute(true);
  CCommandPacket answer;
  int status;
  {
    CNoPauses noPauses;
    empty.Apply();
    status = module.Send(ZEP_CMD_VELDRASK_CHECK, &answer, -1, 0);
    empty.Remove();
  }
  observer.Mute(false);
  if (status != ZEP_STATUS_SUCCESS || answer.value == 0) {
    *error = "the collection was refused (status " + std::to_string(status) +
             (status == ZEP_STATUS_NOT_EXECUTED ? ": another collection is running)" : ")");
    return nullptr;
  }
  return reinterpret_cast<const SysInfoResult*>(answer.value);
}

void SendCollected(CWorkerChannel& channel, int status, const std::string& reason) {
  channel.Send(FrameType::kCollected, CFrameWriter().Word(static_cast<uint32_t>(status)).Text(reason),
               CWorkerChannel::When::kNow);
}

void CollectOldStyle(CHostRuntime& runtime, CWorkerObserver& observer, CWorkerChannel& channel,
                     const WorkerRequest& request) {
  std::string error;
  const SysInfoResult* header = ProbeHeader(runtime.Module(), observer, &error);
  if (header == nullptr) {
    SendCollected(channel, ZEP_STATUS_NOT_EXECUTED, error);
    return;
  }
  CRegistryMirror view;
  bool filtered = !request.excluded.empty();
  if (filtered && !view.CreateWithout(request.excluded, &error)) {
    SendCollected(channel, ZEP_STATUS_NOT_EXECUTED, error);
    return;
  }
  observer.Follow(header, filtered ? &view : nullptr);
  CCommandPacket answer;
  int status = runtime.Module().Send(ZEP_CMD_VELDRASK_CHECK, &answer, -1, request.mask);
  observer.Follow(nullptr, nullptr);
  SendCollected(channel, status, status == ZEP_STATUS_SUCCESS ? std::string() : "the collection was refused");
}

void CollectNewStyle(CHostRuntime& runtime, CWorkerChannel& channel, const WorkerRequest& request) {
  CCommandPacket answer;
  int status = runtime.Module().Send(ZEP_CMD_VELDRASK_CHECK, &answer, request.subCommand, request.classId);
  if (status == ZEP_STATUS_SUCCESS && answer.value != 0) {
    std::vector<CollectedCategory> categories;
    std::string error;
    ArchiveChildAnswer(reinterpret_cast<const void*>(answer.value), request.classId, &categories, &error);
    CFrameWriter payload;
    std::string bytes;
    for (const CollectedCategory& category : categories) AppendArchivedCategory(category, &bytes);
    channel.Send(FrameType::kChildAnswer, payload.Word(static_cast<uint32_t>(categories.size())).Bytes(bytes),
                 CWorkerChannel::When::kGather);
  }
  SendCollected(channel, status, std::string());
}

DWORD WINAPI EndWithParent(void* parent) {
  WaitForSingleObject(static_cast<HANDLE>(parent), INFINITE);
  TerminateProcess(GetCurrentProcess(), 1);
  return 0;
}

// A thread that ends this worker when its parent ends: its result has nobody to go to.
void FollowParent(unsigned long parentId) {
  HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, parentId);
  if (parent == nullptr) return;
  HANDLE thread = CreateThread(nullptr, 0, EndWithParent, parent, 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
}

}  // namespace

int RunWorkerSession(HANDLE channelHandle, unsigned long parentId) {
  static CWorkerChannel channel(channelHandle);  // the crash guard's for the rest of the process
  InstallCrashGuard(&channel);
  FollowParent(parentId);
  // A process that an add-on starts must not hold the pipes to the parent: their ends tell the
  // parent that this worker has ended.
  SetHandleInformation(channelHandle, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(GetStdHandle(STD_INPUT_HANDLE), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(GetStdHandle(STD_ERROR_HANDLE), HANDLE_FLAG_INHERIT, 0);
  WorkerRequest request;
  if (!ReadRequest(&request)) return 2;
  if (request.task == WorkerTask::kCheckRegistration) return RunRegistrationCheckSession(channel, request);
  CWorkerObserver observer(channel);
  RuntimeSettings settings;
  settings.modulePath = request.modulePath;
  settings.wmiTimeoutSeconds = request.wmiTimeoutSeconds;
  CHostRuntime runtime(settings, observer);
  std::string error;
  if (!runtime.StartInitialized(true, &error)) {
    SendCollected(channel, -1, error);
    return 1;
  }
  ResultIdentity identity;
  if (FillModuleIdentity(runtime.Module(), &identity)) {
    channel.Send(FrameType::kModule,
                 CFrameWriter().Text(identity.moduleName).Text(identity.moduleVersion).Text(identity.moduleDescription),
                 CWorkerChannel::When::kGather);
  }
  if (request.newStyle) {
    CollectNewStyle(runtime, channel, request);
  } else {
    CollectOldStyle(runtime, observer, channel, request);
  }
  runtime.Finish();
  channel.Send(FrameType::kReleased, CFrameWriter(), CWorkerChannel::When::kNow);
  return 0;
}
