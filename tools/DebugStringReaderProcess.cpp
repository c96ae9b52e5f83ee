/*
 * Runs the reader as a child process, steering it through two named events and collecting its
 * result from a temporary file. The constructor creates all three before the launch, since the
 * child gets their names on its command line and only opens the events. Stop sets the stop event
 * and waits for the exit before it reads the file, because the child writes its strings at the
 * very end.
 */
#include "tools/DebugStringReaderProcess.h"

#include <stdio.h>

#include <fstream>
#include <iterator>

#include "veldrask/win32/WinApi.h"

namespace {

const DWORD kStartMs = 30000;
const DWORD kStopMs = 30000;

// Keeps the trailing backslash, so a file name can be appended directly.
std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

// A name for an event of this process's reader that no other process uses.
std::string EventName(const char* what) {
  // The process id separates programs and the counter separates calls within one: the first
  // reader's events end in 1 and 2.
  static LONG serial = 0;
  char name[96];
  snprintf(name, sizeof(name), "VELDRASK_DEBUG_STRING_READER_%s_%lu_%ld", what, GetCurrentProcessId(),
           InterlockedIncrement(&serial));
  return name;
}

}  // namespace

CDebugStringReaderProcess::CDebugStringReaderProcess() {
  std::string ready = EventName("READY");
  std::string stop = EventName("STOP");
  // Both events are manual-reset and stay set once signalled, so a repeated SetEvent on the stop
  // event changes nothing.
  m_ready = CScopedHandle(CreateEventA(nullptr, TRUE, FALSE, ready.c_str()));
  m_stop = CScopedHandle(CreateEventA(nullptr, TRUE, FALSE, stop.c_str()));
  char temp[MAX_PATH];
  char file[MAX_PATH];
  // With 0 as its number GetTempFileNameA also creates the file, so the destructor has one to
  // delete even if the launch fails.
  if (!m_ready.IsValid() || !m_stop.IsValid() || GetTempPathA(MAX_PATH, temp) == 0 ||
      GetTempFileNameA(temp, "dbw", 0, file) == 0) {
    m_failure = "cannot create the reader's events and output file";
    return;
  }
  m_output = file;
  std::string command = "\"" + ProgramFolder() + "debug_string_reader.exe\" \"" + m_output + "\" " +
                        std::to_string(GetCurrentProcessId()) + " " + ready + " " + stop;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    m_failure = "debug_string_reader.exe does not start";
    return;
  }
  CloseHandle(process.hThread);
  m_process = CScopedHandle(process.hProcess);
  // Waiting on the process too ends the wait early when the child exits without listening. The
  // ready event comes first, so WAIT_OBJECT_0 means listening.
  HANDLE waits[2] = {m_ready.Get(), m_process.Get()};
  m_listening = WaitForMultipleObjects(2, waits, FALSE, kStartMs) == WAIT_OBJECT_0;
  if (!m_listening) m_failure = "debug_string_reader.exe did not start listening (another reader?)";
}

CDebugStringReaderProcess::~CDebugStringReaderProcess() {
  // Still valid unless Stop succeeded. The wait comes before the deletion because the child may
  // still be writing the file.
  if (m_process.IsValid()) {
    SetEvent(m_stop.Get());
    WaitForSingleObject(m_process.Get(), kStopMs);
  }
  if (!m_output.empty()) DeleteFileA(m_output.c_str());
}

bool CDebugStringReaderProcess::Stop(std::vector<std::string>* pieces) {
  pieces->clear();
  if (!m_listening) return false;
  // Cleared before the outcome is known, so a second Stop returns false with no pieces.
  m_listening = false;
  SetEvent(m_stop.Get());
  DWORD code = 1;
  if (WaitForSingleObject(m_process.Get(), kStopMs) != WAIT_OBJECT_0 || !GetExitCodeProcess(m_process.Get(), &code) ||
      code != 0) {
    m_failure = "debug_string_reader.exe failed";
    return false;
  }
  m_process.Close();
  std::ifstream in(m_output, std::ios::binary);
  std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  // Each NUL ends one piece, and an empty string counts: "ab", NUL, NUL gives "ab" and "". Bytes
  // after the last NUL are dropped.
  for (size_t nul = received.find('\0'); nul != std::string::npos; nul = received.find('\0', start)) {
    pieces->push_back(received.substr(start, nul - start));
    start = nul + 1;
  }
  return true;
}
