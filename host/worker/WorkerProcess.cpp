#include "host/worker/WorkerProcess.h"

#include <stdio.h>

#include "host/output/SystemText.h"
#include "host/services/RunIdentity.h"

namespace {

// Both ends of an anonymous pipe; the end the worker gets is inheritable, the other not.
bool CreatePipePair(CScopedHandle* ours, CScopedHandle* theirs, bool theyWrite) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 1 << 16)) return false;
  *ours = CScopedHandle(theyWrite ? read : write);
  *theirs = CScopedHandle(theyWrite ? write : read);
  SetHandleInformation(ours->Get(), HANDLE_FLAG_INHERIT, 0);
  return true;
}

std::string ProgramPath() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, n);
}

uint32_t Word(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// How long a worker that closed its channel may take to end.
const DWORD kEndingMs = 5000;
const DWORD kReadSize = 1 << 16;

// A frame no worker sends: its length would not fit the parent's memory in any sensible run.
const uint32_t kMaxFrameLength = 0x40000000u;

}  // namespace

CWorkerProcess::~CWorkerProcess() {
  if (!m_lettingEnd) Kill();
  m_watch->stop = true;
  if (m_watch->deadlineChanged.IsValid()) SetEvent(m_watch->deadlineChanged.Get());
  if (m_watchdog.joinable()) m_watchdog.join();
  if (m_errorReader.joinable()) m_errorReader.detach();
}

bool CWorkerProcess::Start(const WorkerRequest& request, std::string* error) {
  CScopedHandle frameWrite, requestRead, requestWrite, errorWrite;
  if (!CreatePipePair(&m_frameRead, &frameWrite, true) || !CreatePipePair(&requestWrite, &requestRead, false) ||
      !CreatePipePair(&m_watch->errorRead, &errorWrite, true)) {
    *error = "cannot create the pipes of a worker process: " + SystemErrorText(GetLastError());
    return false;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  CScopedHandle nothing(CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                    0, nullptr));
  m_watch->deadlineChanged = CScopedHandle(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  std::string commandLine = "\"" + ProgramPath() + "\" worker --channel " +
                            std::to_string(reinterpret_cast<uintptr_t>(frameWrite.Get())) + " --parent " +
                            std::to_string(GetCurrentProcessId());
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = requestRead.Get();
  startup.hStdOutput = nothing.Get();
  startup.hStdError = errorWrite.Get();
  PROCESS_INFORMATION process = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  // Suspended until it belongs to the job; without a console of its own: Ctrl-C is the parent's.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | DETACHED_PROCESS, nullptr,
                      nullptr, &startup, &process)) {
    *error = "cannot start a worker process: " + SystemErrorText(GetLastError());
    return false;
  }
  m_watch->process = CScopedHandle(process.hProcess);
  CScopedHandle thread(process.hThread);
  m_job = CScopedHandle(CreateJobObjectA(nullptr, nullptr));
  if (m_job.IsValid()) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(m_job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    AssignProcessToJobObject(m_job.Get(), m_watch->process.Get());
  }
  ResumeThread(thread.Get());
  // Only the worker holds the ends it was given, so each pipe ends when the worker does.
  frameWrite.Close();
  requestRead.Close();
  errorWrite.Close();
  std::string payload = EncodeRequest(request);
  DWORD written = 0;
  WriteFile(requestWrite.Get(), payload.data(), static_cast<DWORD>(payload.size()), &written, nullptr);
  requestWrite.Close();
  m_watchdog = std::thread(WatchDeadline, m_watch);
  m_errorReader = std::thread(ReadErrors, m_watch);
  return true;
}

void CWorkerProcess::WatchDeadline(std::shared_ptr<Watch> watch) {
  HANDLE handles[2] = {watch->deadlineChanged.Get(), watch->process.Get()};
  while (!watch->stop) {
    int64_t deadline = watch->deadline;
    DWORD wait = INFINITE;
    if (deadline != 0) {
      int64_t left = deadline - SteadyMicroseconds();
      if (left <= 0) {
        watch->timedOut = true;
        TerminateProcess(watch->process.Get(), 1);
        return;
      }
      wait = static_cast<DWORD>(left / 1000 + 1);
    }
    if (WaitForMultipleObjects(2, handles, FALSE, wait) == WAIT_OBJECT_0 + 1) return;
  }
}

void CWorkerProcess::ReadErrors(std::shared_ptr<Watch> watch) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(watch->errorRead.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    std::lock_guard<std::mutex> hold(watch->lock);
    watch->errorText.append(buffer, got);
  }
}

void CWorkerProcess::SetDeadline(int64_t deadline) {
  m_watch->deadline = deadline;
  SetEvent(m_watch->deadlineChanged.Get());
}

// Reads what the channel has (at least one byte); false at its end.
bool CWorkerProcess::Fill() {
  if (m_taken > 0) {
    m_buffer.erase(0, m_taken);
    m_taken = 0;
  }
  size_t had = m_buffer.size();
  m_buffer.resize(had + kReadSize);
  DWORD got = 0;
  bool ok = ReadFile(m_frameRead.Get(), &m_buffer[had], kReadSize, &got, nullptr) && got > 0;
  m_buffer.resize(had + (ok ? got : 0));
  return ok;
}

bool CWorkerProcess::Next(WorkerFrame* frame) {
  for (;;) {
    size_t left = m_buffer.size() - m_taken;
    if (left >= 8) {
      const unsigned char* head = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_taken);
      uint32_t length = Word(head + 4);
      if (length > kMaxFrameLength) break;
      if (left - 8 >= length) {
        frame->type = static_cast<FrameType>(Word(head));
        frame->payload.assign(m_buffer, m_taken + 8, length);
        m_taken += 8 + length;
        return true;
      }
    }
    if (!Fill()) break;
  }
  if (WaitForSingleObject(m_watch->process.Get(), kEndingMs) == WAIT_TIMEOUT) Kill();
  return false;
}

void CWorkerProcess::Kill() {
  if (m_watch->process.IsValid() && WaitForSingleObject(m_watch->process.Get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(m_watch->process.Get(), 1);
    WaitForSingleObject(m_watch->process.Get(), INFINITE);
  }
}

uint32_t CWorkerProcess::ExitCode() const {
  DWORD code = 0;
  if (!m_watch->process.IsValid() || !GetExitCodeProcess(m_watch->process.Get(), &code)) return 0;
  return static_cast<uint32_t>(code);
}

std::vector<std::string> CWorkerProcess::TakeErrorLines() {
  std::lock_guard<std::mutex> hold(m_watch->lock);
  std::string& text = m_watch->errorText;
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
