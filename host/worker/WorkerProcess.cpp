#include "host/worker/WorkerProcess.h"

#include <stdio.h>

#include "host/output/SystemText.h"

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

bool ReadExactly(HANDLE pipe, void* buffer, DWORD count) {
  char* p = static_cast<char*>(buffer);
  while (count > 0) {
    DWORD got = 0;
    if (!ReadFile(pipe, p, count, &got, nullptr) || got == 0) return false;
    p += got;
    count -= got;
  }
  return true;
}

uint32_t Word(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// How long the frames of a worker that has ended may keep the parent waiting between two.
const DWORD kFinalFramesMs = 2000;

// A frame no worker sends: its length would not fit the parent's memory in any sensible run.
const uint32_t kMaxFrameLength = 0x40000000u;

}  // namespace

CWorkerProcess::~CWorkerProcess() {
  Kill();
  // A process that the worker started may still hold the pipes; the readers are left to end
  // with them, and own what they use.
  if (m_frameReader.joinable()) m_frameReader.detach();
  if (m_errorReader.joinable()) m_errorReader.detach();
}

bool CWorkerProcess::Start(const WorkerRequest& request, std::string* error) {
  CScopedHandle frameWrite, requestRead, requestWrite, errorWrite;
  if (!CreatePipePair(&m_pipes->frameRead, &frameWrite, true) || !CreatePipePair(&requestWrite, &requestRead, false) ||
      !CreatePipePair(&m_pipes->errorRead, &errorWrite, true)) {
    *error = "cannot create the pipes of a worker process: " + SystemErrorText(GetLastError());
    return false;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  CScopedHandle nothing(CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                    0, nullptr));
  m_pipes->frameArrived = CScopedHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr));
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
  m_process = CScopedHandle(process.hProcess);
  CScopedHandle thread(process.hThread);
  m_job = CScopedHandle(CreateJobObjectA(nullptr, nullptr));
  if (m_job.IsValid()) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(m_job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    AssignProcessToJobObject(m_job.Get(), m_process.Get());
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
  m_frameReader = std::thread(ReadFrames, m_pipes);
  m_errorReader = std::thread(ReadErrors, m_pipes);
  return true;
}

void CWorkerProcess::ReadFrames(std::shared_ptr<Pipes> pipes) {
  for (;;) {
    unsigned char head[8];
    if (!ReadExactly(pipes->frameRead.Get(), head, sizeof(head))) break;
    WorkerFrame frame;
    frame.type = static_cast<FrameType>(Word(head));
    uint32_t length = Word(head + 4);
    if (length > kMaxFrameLength) break;
    frame.payload.resize(length);
    if (length > 0 && !ReadExactly(pipes->frameRead.Get(), &frame.payload[0], length)) break;
    std::lock_guard<std::mutex> hold(pipes->lock);
    pipes->frames.push_back(std::move(frame));
    SetEvent(pipes->frameArrived.Get());
  }
  std::lock_guard<std::mutex> hold(pipes->lock);
  pipes->channelEnded = true;
  SetEvent(pipes->frameArrived.Get());
}

void CWorkerProcess::ReadErrors(std::shared_ptr<Pipes> pipes) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipes->errorRead.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    std::lock_guard<std::mutex> hold(pipes->lock);
    pipes->errorText.append(buffer, got);
  }
}

CWorkerProcess::Wait CWorkerProcess::Next(unsigned long timeoutMs, WorkerFrame* frame) {
  for (;;) {
    bool channelEnded;
    {
      std::lock_guard<std::mutex> hold(m_pipes->lock);
      if (!m_pipes->frames.empty()) {
        *frame = std::move(m_pipes->frames.front());
        m_pipes->frames.pop_front();
        return Wait::kFrame;
      }
      channelEnded = m_pipes->channelEnded;
      if (!channelEnded) ResetEvent(m_pipes->frameArrived.Get());
    }
    if (channelEnded) {
      WaitForSingleObject(m_process.Get(), INFINITE);
      return Wait::kEnded;
    }
    if (m_processEnded) {
      // What is still in the pipe keeps coming; the end is near once nothing came for a while.
      if (WaitForSingleObject(m_pipes->frameArrived.Get(), kFinalFramesMs) == WAIT_TIMEOUT) return Wait::kEnded;
      continue;
    }
    HANDLE handles[2] = {m_pipes->frameArrived.Get(), m_process.Get()};
    DWORD woken = WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
    if (woken == WAIT_TIMEOUT) return Wait::kTimeout;
    // A process that the worker started may hold the channel open after the worker ended.
    if (woken == WAIT_OBJECT_0 + 1) m_processEnded = true;
  }
}

void CWorkerProcess::Kill() {
  if (m_process.IsValid() && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(m_process.Get(), 1);
    WaitForSingleObject(m_process.Get(), INFINITE);
  }
}

uint32_t CWorkerProcess::ExitCode() const {
  DWORD code = 0;
  if (!m_process.IsValid() || !GetExitCodeProcess(m_process.Get(), &code)) return 0;
  return static_cast<uint32_t>(code);
}

std::vector<std::string> CWorkerProcess::TakeErrorLines() {
  std::lock_guard<std::mutex> hold(m_pipes->lock);
  std::string& text = m_pipes->errorText;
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
