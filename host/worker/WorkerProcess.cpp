/*
 * Start launches the worker with its pipes and shared record, puts it in a job, sends the request
 * and hands one share of the watch to each of two detached threads. The caller's thread then loops
 * in Next, which moves bytes from the channel into the frame buffer and returns them frame by
 * frame. Meanwhile the watchdog compares the clock with the caller's deadline and the current
 * step, and the other thread drains standard error into the text that TakeErrorLines empties.
 * SetDeadline and TimeSteps only store atomics and signal an event, so they take effect when the
 * watchdog wakes.
 */
#include "host/worker/WorkerProcess.h"

#include <string.h>

#include "host/output/SystemText.h"
#include "host/services/RunIdentity.h"
#include "host/worker/RegistryMirror.h"
#include "veldrask/win32/DetachedThread.h"

namespace {

// Both ends of an anonymous pipe; the end the worker gets is inheritable, the other not.
bool CreatePipePair(CScopedHandle* ours, CScopedHandle* theirs, bool theyWrite) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 1 << 16)) return false;
  *ours = CScopedHandle(theyWrite ? read : write);
  *theirs = CScopedHandle(theyWrite ? write : read);
  // CreatePipe made both ends inheritable, so ours loses the flag here. A worker holding a copy of
  // the write end of its own standard input would never see that pipe end.
  SetHandleInformation(ours->Get(), HANDLE_FLAG_INHERIT, 0);
  return true;
}

std::string ProgramPath() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, n);
}

// An inherited handle has the same value in the child, so its decimal number on the command line
// is enough for the worker to use it.
std::string HandleText(HANDLE handle) { return std::to_string(reinterpret_cast<uintptr_t>(handle)); }

// How long a worker that closed its channel may take to end.
const DWORD kEndingMs = 5000;
const DWORD kReadSize = 1 << 16;
// What is kept of a worker's standard error: the last bytes, at most this many.
const size_t kErrorTail = 1 << 16;
// How often the watchdog looks at the shared step record.
const DWORD kStepPollMs = 10;

// The handles a worker inherits, and nothing else: the list where the system honours it (Wine
// does), else the host's own standard handles made non-inheritable while the worker is created.
class CInheritedHandles {
public:
  explicit CInheritedHandles(const std::vector<HANDLE>& handles) : m_handles(handles) {
    SIZE_T size = 0;
    // With no list given, this call fails by design and only reports the size to allocate.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    m_buffer.resize(size);
    m_list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_buffer.data());
    if (size == 0 || !InitializeProcThreadAttributeList(m_list, 1, 0, &size)) {
      m_list = nullptr;
    } else if (!UpdateProcThreadAttribute(m_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_handles.data(),
                                          m_handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      // The list is already initialised here, so it has to be deleted before the pointer is
      // dropped. A null m_list is what selects the fallback below and tells the destructor to
      // leave the list alone.
      DeleteProcThreadAttributeList(m_list);
      m_list = nullptr;
    }
    if (m_list != nullptr) return;
    // Only handles that are inheritable now are changed and remembered, so the destructor restores
    // exactly those. If two standard handles are the same handle, the second look finds the flag
    // cleared and skips it.
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      HANDLE handle = GetStdHandle(which);
      DWORD flags = 0;
      if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetHandleInformation(handle, &flags) ||
          (flags & HANDLE_FLAG_INHERIT) == 0) {
        continue;
      }
      SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
      m_madePrivate.push_back(handle);
    }
  }
  ~CInheritedHandles() {
    if (m_list != nullptr) DeleteProcThreadAttributeList(m_list);
    for (HANDLE handle : m_madePrivate) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  // A copy would delete the same list twice and keep a pointer into the other object's buffer.
  CInheritedHandles(const CInheritedHandles&) = delete;
  CInheritedHandles& operator=(const CInheritedHandles&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST List() const { return m_list; }

private:
  // The attribute list refers to this array instead of copying it, so it has to live as long as
  // the list.
  std::vector<HANDLE> m_handles;
  std::vector<char> m_buffer;
  LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
  std::vector<HANDLE> m_madePrivate;
};

}  // namespace

CWorkerProcess::CWorkerProcess() : m_frames(kWorkerBudget) {}

// Runs when the last holder lets go, be it the object or one of its threads, so the watchdog never
// reads an unmapped view.
CWorkerProcess::Watch::~Watch() {
  if (step != nullptr) UnmapViewOfFile(step);
}

CWorkerProcess::~CWorkerProcess() {
  // Kill waits for the exit, so the check of the process handle below finds the worker ended and
  // its registry view can go.
  if (!m_lettingEnd) Kill();
  // The flag is set before the event is signalled, so a watchdog woken by it finds stop set and
  // leaves its loop.
  m_watch->stop = true;
  if (m_watch->deadlineChanged.IsValid()) SetEvent(m_watch->deadlineChanged.Get());
  // Neither watcher is waited for: the watchdog ends at the event, the error reader when the
  // pipe does, and each holds the watch itself.
  // However the worker ended, its view of the registration goes with it.
  if (m_processId != 0 && m_watch->process.IsValid() && WaitForSingleObject(m_watch->process.Get(), 0) == WAIT_OBJECT_0) {
    CRegistryMirror::RemoveViewOf(m_processId);
  }
}

bool CWorkerProcess::Start(const WorkerRequest& request, std::string* error) {
  static bool tidied = false;
  if (!tidied) {
    // The views that workers of hosts which ended before they could delete them left behind.
    CRegistryMirror::RemoveViewsOfEndedProcesses();
    tidied = true;
  }
  CScopedHandle frameWrite, requestRead, requestWrite, errorWrite;
  if (!CreatePipePair(&m_frameRead, &frameWrite, true) || !CreatePipePair(&requestWrite, &requestRead, false) ||
      !CreatePipePair(&m_watch->errorRead, &errorWrite, true)) {
    *error = "cannot create the pipes of a worker process: " + SystemErrorText(GetLastError());
    return false;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  CScopedHandle nothing(CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                    0, nullptr));
  // Memory backed by the page file starts zeroed. Until the worker writes, the record therefore
  // reads as sequence 0 and kind 0, a consistent idle record.
  m_watch->stepMapping = CScopedHandle(
      CreateFileMappingA(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0, sizeof(SharedStepRecord), nullptr));
  if (!nothing.IsValid() || !m_watch->stepMapping.IsValid()) {
    *error = "cannot prepare a worker process: " + SystemErrorText(GetLastError());
    return false;
  }
  m_watch->step = static_cast<const SharedStepRecord*>(
      MapViewOfFile(m_watch->stepMapping.Get(), FILE_MAP_READ, 0, 0, sizeof(SharedStepRecord)));
  // Auto-reset: the watchdog's wait consumes the signal, and its next wait blocks again.
  m_watch->deadlineChanged = CScopedHandle(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  std::string commandLine = "\"" + ProgramPath() + "\" worker --channel " + HandleText(frameWrite.Get()) +
                            " --parent " + std::to_string(GetCurrentProcessId()) + " --step " +
                            HandleText(m_watch->stepMapping.Get());
  STARTUPINFOEXA startup = {};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = requestRead.Get();
  startup.StartupInfo.hStdOutput = nothing.Get();
  startup.StartupInfo.hStdError = errorWrite.Get();
  // This object has to outlive the CreateProcessA call, because startup points at its list. In the
  // fallback the host's own handles stay private until Start returns.
  CInheritedHandles inherited(
      {requestRead.Get(), nothing.Get(), errorWrite.Get(), frameWrite.Get(), m_watch->stepMapping.Get()});
  startup.lpAttributeList = inherited.List();
  PROCESS_INFORMATION process = {};
  // CreateProcessA takes a writable, null-terminated buffer, hence the copy.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  // Suspended until it belongs to the job; without a console of its own: Ctrl-C is the parent's.
  DWORD flags = CREATE_SUSPENDED | DETACHED_PROCESS | (inherited.List() != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                      reinterpret_cast<STARTUPINFOA*>(&startup), &process)) {
    *error = "cannot start a worker process: " + SystemErrorText(GetLastError());
    return false;
  }
  m_processId = process.dwProcessId;
  m_watch->process = CScopedHandle(process.hProcess);
  CScopedHandle thread(process.hThread);
  m_job = CScopedHandle(CreateJobObjectA(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  // A job that ends the worker with this process spares the worker a thread that waits for it.
  bool inJob = m_job.IsValid() &&
               SetInformationJobObject(m_job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)) &&
               AssignProcessToJobObject(m_job.Get(), m_watch->process.Get());
  // The worker has run nothing before this point, so a process it starts later is born into the
  // job as well. It is resumed even when the job could not be set up; followParent then makes it
  // watch its parent instead.
  ResumeThread(thread.Get());
  // Only the worker holds the ends it was given, so each pipe ends when the worker does.
  frameWrite.Close();
  requestRead.Close();
  errorWrite.Close();
  WorkerRequest sent = request;
  sent.followParent = !inJob;
  std::string payload = EncodeRequest(sent);
  DWORD written = 0;
  WriteFile(requestWrite.Get(), payload.data(), static_cast<DWORD>(payload.size()), &written, nullptr);
  // Closing our end gives the worker end of file right after the last byte of the request.
  requestWrite.Close();
  // Each thread gets its own share of the watch. If the second one cannot start, Kill signals the
  // process handle, which also ends a watchdog already running.
  if (!StartDetachedThread(WatchDeadline, m_watch) || !StartDetachedThread(ReadErrors, m_watch)) {
    *error = "cannot start the threads that watch a worker process: " + SystemErrorText(GetLastError());
    Kill();
    return false;
  }
  return true;
}

// Reads the record without a lock, by comparing the sequence before and after the copy. With 6
// before and 6 after, the copy is whole; 7 before, or 6 and then 8, means the worker was writing,
// and it tries again. After 100 attempts it gives up, so a worker that died in the middle of a
// write cannot hold the caller here.
bool CWorkerProcess::ReadRecord(const SharedStepRecord* shared, SharedStepRecord* copy) {
  if (shared == nullptr) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint32_t before = shared->sequence;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    memcpy(static_cast<void*>(copy), const_cast<const SharedStepRecord*>(shared), sizeof(*copy));
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (before % 2 == 0 && shared->sequence == before) {
      copy->sequence = before;
      return true;
    }
    Sleep(0);
  }
  return false;
}

bool CWorkerProcess::StepRecord(SharedStepRecord* copy) const { return ReadRecord(m_watch->step, copy); }

DWORD WINAPI CWorkerProcess::WatchDeadline(void* share) {
  std::shared_ptr<Watch> watch = TakeThreadShare<Watch>(share);
  // The order matters: index 1 is the process, and the wait at the end of the loop returns from
  // the thread only for that index.
  HANDLE handles[2] = {watch->deadlineChanged.Get(), watch->process.Get()};
  uint32_t timedId = 0, timedKind = 0, timing = 0;
  int64_t stepDeadline = 0;
  while (!watch->stop) {
    int64_t now = SteadyMicroseconds();
    int64_t deadline = watch->deadline;
    int64_t timeout = watch->stepTimeout;
    SharedStepRecord record;
    if (timeout > 0 && ReadRecord(watch->step, &record)) {
      bool restarted = timing != watch->timing;
      timing = watch->timing;
      // A new step or a call of TimeSteps restarts the clock. Otherwise stepDeadline stays as it
      // was, however often the record is polled.
      if (restarted || record.id != timedId || record.kind != timedKind) {
        timedId = record.id;
        timedKind = record.kind;
        // The step began when the worker says, but not before the last look found none: a worker
        // cannot buy itself time.
        int64_t started = record.startedAt;
        // The window is 2 * 10 * 1000 = 20000 microseconds. A start 5 ms ago is kept; one 30 ms
        // ago or in the future is replaced by now. A step already long under way when TimeSteps is
        // called thus gets its full time from now.
        if (started > now || started < now - 2 * kStepPollMs * 1000) started = now;
        stepDeadline = record.kind == static_cast<uint32_t>(StepKind::kIdle) ? 0 : started + timeout;
      }
      // The earlier of the two limits wins, and 0 stands for no limit on either side.
      if (stepDeadline != 0 && (deadline == 0 || stepDeadline < deadline)) deadline = stepDeadline;
      if (stepDeadline != 0 && now >= stepDeadline) watch->timedOutRecord = record;
    }
    // Polling is needed only while steps are timed, since a new step signals no event. Otherwise
    // the thread sleeps until the event, the caller's deadline or the worker's exit.
    DWORD wait = timeout > 0 ? kStepPollMs : INFINITE;
    if (deadline != 0) {
      if (deadline <= now) {
        // Both values are set before the worker is ended, so a caller whose read breaks off
        // because of it already finds them.
        watch->endedAt = now;
        watch->timedOut = true;
        TerminateProcess(watch->process.Get(), 1);
        return 0;
      }
      // Rounded up to whole milliseconds: 1500 microseconds left give 2. Without the 1, the last
      // 400 microseconds would give a wait of 0 and a busy loop.
      int64_t left = (deadline - now) / 1000 + 1;
      if (left < static_cast<int64_t>(wait)) wait = static_cast<DWORD>(left);
    }
    if (WaitForMultipleObjects(2, handles, FALSE, wait) == WAIT_OBJECT_0 + 1) return 0;
  }
  return 0;
}

DWORD WINAPI CWorkerProcess::ReadErrors(void* share) {
  std::shared_ptr<Watch> watch = TakeThreadShare<Watch>(share);
  std::vector<char> buffer(kReadSize);
  DWORD got = 0;
  // The read blocks without the lock held, so TakeErrorLines never waits for the worker to write.
  // It fails once the last write end of the pipe is closed.
  while (ReadFile(watch->errorRead.Get(), buffer.data(), kReadSize, &got, nullptr) && got > 0) {
    std::lock_guard<CCriticalSection> hold(watch->lock);
    watch->errorText.append(buffer.data(), got);
    if (watch->errorText.size() > kErrorTail) {
      // Half the tail is dropped at a time, so that a flood costs few moves.
      size_t drop = watch->errorText.size() - kErrorTail / 2;
      watch->errorText.erase(0, drop);
      watch->errorDropped += drop;
    }
  }
  return 0;
}

void CWorkerProcess::SetDeadline(int64_t deadline) {
  m_watch->deadline = deadline;
  SetEvent(m_watch->deadlineChanged.Get());
}

void CWorkerProcess::TimeSteps(double seconds) {
  m_watch->stepTimeout = static_cast<int64_t>(seconds * 1e6);
  // Counted up even when the value is the same, so each call gives the running step a fresh
  // allowance.
  ++m_watch->timing;
  SetEvent(m_watch->deadlineChanged.Get());
}

// Frames already buffered are handed out before the pipe is read again, so what a worker sent
// before it died still arrives.
CWorkerProcess::Read CWorkerProcess::Next(FrameView* frame) {
  for (;;) {
    switch (m_frames.Take(frame)) {
      case CFrameBuffer::Outcome::kFrame:
        return Read::kFrame;
      case CFrameBuffer::Outcome::kViolation:
        // After bytes that are no frame there is no telling where the next one starts, so the
        // channel is given up along with the worker.
        Kill();
        return Read::kViolation;
      case CFrameBuffer::Outcome::kMore:
        // Leaves only the switch, to read more below; the break after ReadFile leaves the loop.
        break;
    }
    char* room = m_frames.Reserve(kReadSize);
    DWORD got = 0;
    if (!ReadFile(m_frameRead.Get(), room, kReadSize, &got, nullptr) || got == 0) break;
    m_frames.Commit(got);
  }
  if (WaitForSingleObject(m_watch->process.Get(), kEndingMs) == WAIT_TIMEOUT) Kill();
  // A time already set by the watchdog or by Kill is kept, since it is closer to the real end.
  if (m_watch->endedAt == 0) m_watch->endedAt = SteadyMicroseconds();
  return Read::kEnded;
}

// Does nothing when no worker was started or it has already exited, so it may be called
// repeatedly. TerminateProcess only begins the ending; the wait after it makes sure the process is
// gone on return.
void CWorkerProcess::Kill() {
  if (m_watch->process.IsValid() && WaitForSingleObject(m_watch->process.Get(), 0) == WAIT_TIMEOUT) {
    if (m_watch->endedAt == 0) m_watch->endedAt = SteadyMicroseconds();
    TerminateProcess(m_watch->process.Get(), 1);
    WaitForSingleObject(m_watch->process.Get(), INFINITE);
  }
}

// A result of 0 also stands for no process or a failed query.
uint32_t CWorkerProcess::ExitCode() const {
  DWORD code = 0;
  if (!m_watch->process.IsValid() || !GetExitCodeProcess(m_watch->process.Get(), &code)) return 0;
  return static_cast<uint32_t>(code);
}

// Only text up to the last newline is taken: "ab\r\ncd" yields "ab", and "cd" stays for a later
// call. The count of dropped bytes starts again at 0.
std::vector<std::string> CWorkerProcess::TakeErrorLines(uint64_t* dropped) {
  std::lock_guard<CCriticalSection> hold(m_watch->lock);
  std::string& text = m_watch->errorText;
  *dropped = m_watch->errorDropped;
  m_watch->errorDropped = 0;
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  text.erase(0, start);
  return lines;
}
