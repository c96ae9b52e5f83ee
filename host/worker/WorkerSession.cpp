#include "host/worker/WorkerSession.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "host/output/ArchivedRecords.h"
#include "host/output/ArchiveForm.h"
#include "host/output/HeaderResult.h"
#include "host/services/CollectionObserver.h"
#include "host/services/EntryReport.h"
#include "host/services/HostRuntime.h"
#include "host/services/ModuleSession.h"
#include "host/services/RunIdentity.h"
#include "host/worker/CrashGuard.h"
#include "host/worker/LoadedLibraries.h"
#include "host/worker/RegistrationCheckSession.h"
#include "host/worker/RegistryMirror.h"
#include "host/worker/WorkerChannel.h"
#include "host/worker/WorkerProtocol.h"
#include "veldrask/SysInfoResult.h"

static_assert(kWorkerCategoryCount == kSysInfoCategoryCount, "the protocol's categories are the module's");

namespace {

// Lines of the module that the worker acts on.
const char kRegistrationStart[] = "LoadExDLLs - START";
const char kChildListKey[] = "CTLIST:Find CT from Registry Key : ";
const char kCategoryEnd[] = "Extended SYSTEM INFORMATION DLL : END";
const char kHyphens56[] = "--------------------------------------------------------";
const char kCallEntry[] = "    CALL PROCIDURE TO GET INFORMATION...";
const char kRegisteringName[] = " DLL NAME : ";
const char kLibraryHandle[] = "  HANDLE: 0x";
const char kChildPrefix[] = "CT:";
const char kChildHandle[] = " - HANDLE 0x";
const char kPauseVariable[] = "VELDRASK_PAUSE_MS";

bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }

HMODULE HandleIn(const std::string& text, size_t at) {
  return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(strtoul(text.c_str() + at, nullptr, 16)));
}

bool SameStep(const RunningStep& a, const RunningStep& b) {
  return a.kind == b.kind && a.row == b.row && a.library == b.library && a.entry == b.entry &&
         a.categoryIndex == b.categoryIndex;
}

// True for what the module's log tells of a step in which an add-on's or a child's code runs.
bool IsStep(const RunningStep& step) {
  switch (step.kind) {
    case RunningStep::kRegistration:
      return !step.library.empty();
    case RunningStep::kNewStyle:
      return !step.entry.empty();
    case RunningStep::kEntry:
    case RunningStep::kChild:
      return true;
    case RunningStep::kIdle:
      break;
  }
  return false;
}

// The step record shared with the parent, written as a sequence lock: odd while it changes.
class CStepRecord {
public:
  explicit CStepRecord(HANDLE mapping) {
    if (mapping != nullptr) {
      m_record = static_cast<SharedStepRecord*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(SharedStepRecord)));
    }
  }
  ~CStepRecord() {
    if (m_record != nullptr) UnmapViewOfFile(m_record);
  }
  CStepRecord(const CStepRecord&) = delete;
  CStepRecord& operator=(const CStepRecord&) = delete;

  void Begin(const WorkerStep& step, int64_t at) {
    if (m_record == nullptr) return;
    Open();
    m_record->id = step.id;
    m_record->kind = static_cast<uint32_t>(step.kind);
    m_record->category = step.category;
    m_record->startedAt = at;
    m_record->callAt = 0;
    m_record->libraryLength = Copy(step.library, m_record->library);
    m_record->entryLength = Copy(step.entry, m_record->entry);
    Close();
  }
  void Call(int64_t at) {
    if (m_record == nullptr) return;
    Open();
    m_record->callAt = at;
    Close();
  }
  void End() {
    if (m_record == nullptr) return;
    Open();
    m_record->kind = static_cast<uint32_t>(StepKind::kIdle);
    Close();
  }

private:
  static uint32_t Copy(const std::string& text, char* field) {
    size_t n = text.size() < kMaxFrameText ? text.size() : kMaxFrameText;
    memcpy(field, text.data(), n);
    return static_cast<uint32_t>(n);
  }
  void Open() {
    m_record->sequence = m_record->sequence + 1;
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
  void Close() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_record->sequence = m_record->sequence + 1;
  }

  SharedStepRecord* m_record = nullptr;
};

// What reaches the parent entry, sent on, and the steps the module's own log lines tell: each
// step begins with a frame written at once, before the add-on's or child's code runs, and the
// shared record follows it. During an old-style collection the records of each entry and each
// category's end are sent as the log shows them. Every call holds the observer: an add-on's
// threads may log or report at any time.
class CWorkerObserver : public CCollectionObserver {
public:
  CWorkerObserver(CWorkerChannel& channel, CStepRecord& record, const WorkerRequest& request)
      : m_channel(channel), m_record(record), m_request(request) {}

  // Nothing is sent while muted (the worker's own preparations).
  void Mute(bool muted) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_muted = muted;
  }
  // The view shown to the module while it opens the add-on key or the child list key.
  void ShowView(CRegistryMirror* view) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_view = view;
  }
  // The header the collection fills.
  void Follow(const SysInfoResult* header) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_header = header;
  }

  // A step of the worker's own (INIT, CLEAR, FIN), around the steps the log tells inside it.
  void BeginOwnStep(StepKind kind) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_ownKind = kind;
    if (!m_stepOpen) BeginStep(OwnStep(), SteadyMicroseconds());
  }
  void EndOwnStep() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_stepOpen && m_step.kind == m_ownKind) EndStep(StepEnd());
    m_ownKind = StepKind::kIdle;
  }

  // The end of the new-style CHECK's step, once its answer was sent; outcome: why it could not
  // be taken ("" when it was).
  void EndNewStyle(const std::string& outcome) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_newStyleSeen) return;
    if (!m_stepOpen) {
      // No child was named (none serves the class id): the step says so, with no child's code.
      RunningStep running;
      running.kind = RunningStep::kNewStyle;
      running.row = m_newStyleRow;
      running.entry = m_tracker.Rows()[m_newStyleRow].entry;
      BeginStep(StepOf(running), SteadyMicroseconds());
    }
    if (m_step.kind != StepKind::kNewStyle) return;
    StepEnd end = RowEnd(m_newStyleRow);
    if (!outcome.empty()) end.outcome = outcome;
    EndStep(end);
  }

  // Sends the records of a child's answer as the open new-style CHECK's.
  void SendChildAnswer(const std::vector<CollectedCategory>& categories) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (const CollectedCategory& category : categories) {
      CFrameWriter heading;
      heading.Text(category.name, kMaxFrameText).Word(category.classId).Word(category.linked ? 1 : 0);
      heading.Word(category.recordCount).Long(static_cast<int64_t>(category.records.size()));
      m_channel.Send(FrameType::kChildCategory, heading, CWorkerChannel::When::kGather);
      m_channel.SendRecords(category.records.data(), category.records.size());
    }
  }

  void OnLogLine(const std::string& source, const std::string& text, int64_t at) override {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_view != nullptr && m_view->Applied()) m_view->Remove();  // the key is open by now
    if (m_muted) return;
    bool own = source == kModuleName;
    if (own && m_view != nullptr && (text == kRegistrationStart || StartsWith(text, kChildListKey))) m_view->Apply();
    m_channel.Send(FrameType::kLog,
                   CFrameWriter().Long(at).Text(source, kMaxLogSource).Text(text, kMaxLogText),
                   CWorkerChannel::When::kGather);
    if (own) OnModuleLine(text, at);
  }
  void OnProgress(int total, int step, const std::string& text, const std::string& detail) override {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_muted) return;
    m_tracker.OnProgress(total, step, text, detail);
    CFrameWriter payload;
    payload.Word(static_cast<uint32_t>(total)).Word(static_cast<uint32_t>(step));
    payload.Text(text, kMaxFrameText).Text(detail, kMaxFrameText);
    m_channel.Send(FrameType::kProgress, payload, CWorkerChannel::When::kGather);
  }
  void OnProblem(const std::string& utf8Line) override {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_muted) {
      m_channel.Send(FrameType::kNote, CFrameWriter().Text(utf8Line, kMaxNoteText), CWorkerChannel::When::kGather);
    }
  }

private:
  void OnModuleLine(const std::string& text, int64_t at) {
    RunningStep before = m_tracker.Running();
    // The records an entry linked go before the line that closes it.
    if (m_header != nullptr && text == kHyphens56 && before.kind == RunningStep::kEntry) SendEntryRecords(before);
    NoteLibraries(text);
    if (text == kCallEntry && m_stepOpen && m_step.kind == StepKind::kEntry) m_record.Call(at);
    m_tracker.OnLogLine(text.c_str(), at);
    if (m_header != nullptr && text == kCategoryEnd && m_tracker.CategoryIndex() >= 0) {
      m_channel.Send(FrameType::kCategoryDone, CFrameWriter().Word(static_cast<uint32_t>(m_tracker.CategoryIndex())),
                     CWorkerChannel::When::kGather);
    }
    const RunningStep& after = m_tracker.Running();
    if (after.kind == RunningStep::kNewStyle) {
      m_newStyleSeen = true;
      m_newStyleRow = after.row;
    }
    if (SameStep(before, after)) return;
    // A new-style CHECK's step lasts until its answer was taken.
    if (m_stepOpen && m_step.kind != m_ownKind && m_step.kind != StepKind::kNewStyle) EndStep(EndOf(before));
    if (IsStep(after) && !(m_stepOpen && m_step.kind == StepKind::kNewStyle)) {
      if (m_stepOpen) EndStep(StepEnd());  // the worker's own step, resumed after this one
      BeginStep(StepOf(after), at);
    } else if (!m_stepOpen && m_ownKind != StepKind::kIdle) {
      BeginStep(OwnStep(), at);
    }
  }

  // Where the module loaded an add-on library or a child, for the crash guard.
  void NoteLibraries(const std::string& text) {
    if (StartsWith(text, kRegisteringName)) {
      m_loading = text.substr(strlen(kRegisteringName));
    } else if (StartsWith(text, kLibraryHandle)) {
      NoteLoadedLibrary(WorkerCrash::Culprit::kLibrary, m_loading, HandleIn(text, strlen(kLibraryHandle)));
    } else if (StartsWith(text, kChildPrefix)) {
      size_t handle = text.rfind(kChildHandle);
      if (handle != std::string::npos) {
        NoteLoadedLibrary(WorkerCrash::Culprit::kChild, text.substr(strlen(kChildPrefix), handle - strlen(kChildPrefix)),
                          HandleIn(text, handle + strlen(kChildHandle)));
      }
    }
  }

  WorkerStep OwnStep() const {
    WorkerStep step;
    step.kind = m_ownKind;
    return step;
  }

  WorkerStep StepOf(const RunningStep& running) const {
    WorkerStep step;
    switch (running.kind) {
      case RunningStep::kRegistration:
        step.kind = StepKind::kRegistration;
        step.library = running.library;
        break;
      case RunningStep::kEntry:
        step.kind = StepKind::kEntry;
        step.category = static_cast<uint32_t>(running.categoryIndex);
        step.library = running.library;
        step.entry = running.entry;
        break;
      case RunningStep::kChild:
        step.kind = StepKind::kChild;
        step.library = running.library;
        step.entry = running.entry;
        break;
      case RunningStep::kNewStyle:
        step.kind = StepKind::kNewStyle;
        step.classId = m_request.classId;
        step.entry = running.entry;
        if (running.row < m_tracker.Rows().size()) step.library = m_tracker.Rows()[running.row].library;
        break;
      case RunningStep::kIdle:
        break;
    }
    return step;
  }

  StepEnd RowEnd(size_t row) const {
    StepEnd end;
    if (row >= m_tracker.Rows().size()) return end;
    const EntryRow& r = m_tracker.Rows()[row];
    end.outcome = r.outcome;
    end.description = r.description;
    end.microseconds = static_cast<uint64_t>(r.milliseconds * 1000.0 + 0.5);
    end.recordMicroseconds = static_cast<uint64_t>(r.recordMilliseconds * 1000.0 + 0.5);
    return end;
  }

  // How the step the log told ended.
  StepEnd EndOf(const RunningStep& running) const {
    if (running.kind == RunningStep::kEntry) return RowEnd(running.row);
    StepEnd end;
    if (running.kind == RunningStep::kRegistration) end.outcome = m_tracker.RegistrationOutcome(running.library);
    if (running.kind == RunningStep::kChild) {
      for (const EntryRow& row : m_tracker.Rows()) {
        if (row.category == "child" && row.entry == running.entry) end.outcome = row.outcome;
      }
    }
    return end;
  }

  void BeginStep(WorkerStep step, int64_t at) {
    step.id = ++m_lastId;
    m_step = step;
    m_stepOpen = true;
    m_record.Begin(step, at);
    // A step that runs an add-on's or a child's code is written at once: that code may write on
    // the channel itself, or end the process. The worker's own steps (INIT, CLEAR, FIN) run
    // such code only inside steps of their own, and the shared record names them meanwhile.
    bool own = step.kind == StepKind::kInit || step.kind == StepKind::kClear || step.kind == StepKind::kFin;
    m_channel.Send(EncodeStepBegin(step), own ? CWorkerChannel::When::kGather : CWorkerChannel::When::kNow);
  }

  void EndStep(StepEnd end) {
    end.id = m_step.id;
    m_stepOpen = false;
    m_record.End();
    m_channel.Send(EncodeStepEnd(end), CWorkerChannel::When::kGather);
  }

  void SendEntryRecords(const RunningStep& entry) {
    int c = entry.categoryIndex;
    if (c < 0 || c >= kSysInfoCategoryCount) return;
    const SysInfoItem* item = m_last[c] ? m_last[c]->next : m_header->categories[c];
    std::vector<const CSysInfoData*> records;
    for (; item != nullptr; item = item->next) {
      if (item->record != nullptr) records.push_back(item->record);
      m_last[c] = item;
    }
    if (records.empty()) return;
    std::string bytes, error;
    if (!ArchiveRecords(records, &bytes, &error)) {
      // The entry's records cannot travel: none of them do, and its row says why.
      m_tracker.FailLastEntry("records dropped: " + error);
      return;
    }
    CFrameWriter heading;
    heading.Word(static_cast<uint32_t>(c)).Word(static_cast<uint32_t>(records.size()));
    heading.Long(static_cast<int64_t>(bytes.size()));
    m_channel.Send(FrameType::kEntryRecords, heading, CWorkerChannel::When::kGather);
    m_channel.SendRecords(bytes.data(), bytes.size());
  }

  std::recursive_mutex m_lock;
  CWorkerChannel& m_channel;
  CStepRecord& m_record;
  const WorkerRequest& m_request;
  CEntryReport m_tracker;  // the module's own lines only
  bool m_muted = false;
  const SysInfoResult* m_header = nullptr;
  CRegistryMirror* m_view = nullptr;
  std::string m_loading;  // the library the module loads
  WorkerStep m_step;
  bool m_stepOpen = false;
  uint32_t m_lastId = 0;
  StepKind m_ownKind = StepKind::kIdle;
  bool m_newStyleSeen = false;  // the module's log opened a new-style CHECK's row
  size_t m_newStyleRow = 0;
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
  channel.Send(FrameType::kCollected, CFrameWriter().Word(static_cast<uint32_t>(status)).Text(reason, kMaxFrameText),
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
  observer.Follow(header);
  CCommandPacket answer;
  int status = runtime.Module().Send(ZEP_CMD_VELDRASK_CHECK, &answer, -1, request.mask);
  observer.Follow(nullptr);
  SendCollected(channel, status, status == ZEP_STATUS_SUCCESS ? std::string() : "the collection was refused");
}

void CollectNewStyle(CHostRuntime& runtime, CWorkerObserver& observer, CWorkerChannel& channel,
                     const WorkerRequest& request) {
  CCommandPacket answer;
  int status = runtime.Module().Send(ZEP_CMD_VELDRASK_CHECK, &answer, request.subCommand, request.classId);
  std::string dropped;
  if (status == ZEP_STATUS_SUCCESS && answer.value != 0) {
    // The child's records serialise themselves with the child's code: still the child's step.
    std::vector<CollectedCategory> categories;
    std::string error;
    if (ArchiveChildAnswer(reinterpret_cast<const void*>(answer.value), request.classId, &categories, &error)) {
      observer.SendChildAnswer(categories);
    } else {
      dropped = "records dropped: " + error;
    }
  }
  observer.EndNewStyle(dropped);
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

int RunWorkerSession(HANDLE channelHandle, unsigned long parentId, HANDLE stepMapping) {
  static CWorkerChannel channel(channelHandle);  // the crash guard's for the rest of the process
  InstallCrashGuard(&channel);
  // A process that an add-on starts must not hold the pipes to the parent whose ends tell the
  // parent that this worker has ended, nor the step record that the parent reads after it ended.
  // (The NUL device and the request's pipe, whose parent end is closed, tell nothing.)
  for (HANDLE handle : {channelHandle, stepMapping, GetStdHandle(STD_ERROR_HANDLE)}) {
    if (handle != nullptr) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  }
  WorkerRequest request;
  if (!ReadRequest(&request)) return 2;
  if (request.followParent) FollowParent(parentId);
  if (request.task == WorkerTask::kCheckRegistration) return RunRegistrationCheckSession(channel, request);
  static CStepRecord record(stepMapping);
  CWorkerObserver observer(channel, record, request);
  // Deleted before the worker says it is done: the parent may end it any time after that.
  std::unique_ptr<CRegistryMirror> view;
  std::string error;
  if (!request.excluded.empty()) {
    view.reset(new CRegistryMirror);
    if (!view->CreateWithout(request.excluded, &error)) {
      SendCollected(channel, -1, error);
      return 1;
    }
    observer.ShowView(view.get());
  }
  RuntimeSettings settings;
  settings.modulePath = request.modulePath;
  settings.wmiTimeoutSeconds = request.wmiTimeoutSeconds;
  CHostRuntime runtime(settings, observer);
  if (!runtime.Start(&error)) {
    SendCollected(channel, -1, error);
    return 1;
  }
  observer.BeginOwnStep(StepKind::kInit);
  bool initialized = runtime.Initialize(true, &error);
  observer.EndOwnStep();
  if (!initialized) {
    SendCollected(channel, -1, error);
    return 1;
  }
  ResultIdentity identity;
  if (FillModuleIdentity(runtime.Module(), &identity)) {
    channel.Send(FrameType::kModule,
                 CFrameWriter()
                     .Text(identity.moduleName, kMaxFrameText)
                     .Text(identity.moduleVersion, kMaxFrameText)
                     .Text(identity.moduleDescription, kMaxFrameText),
                 CWorkerChannel::When::kGather);
  }
  if (request.newStyle) {
    CollectNewStyle(runtime, observer, channel, request);
  } else {
    CollectOldStyle(runtime, observer, channel, request);
  }
  observer.ShowView(nullptr);
  view.reset();
  observer.BeginOwnStep(StepKind::kClear);
  runtime.Clear();
  observer.EndOwnStep();
  observer.BeginOwnStep(StepKind::kFin);
  runtime.Fin();
  observer.EndOwnStep();
  channel.Send(FrameType::kReleased, CFrameWriter(), CWorkerChannel::When::kNow);
  return 0;
}
