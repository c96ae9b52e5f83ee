/*
 * Runs a program to its end and records its time, exit code and memory. RunProcess waits in slices
 * of sampleMs; after each slice that ends with the program still running it reads the program's
 * peak and lets CChildProcesses look for new children and read theirs. A run shorter than one
 * slice therefore reports peaks of 0.
 */
#include "bench/BenchProcess.h"

#include <map>

#include "bench/BenchFiles.h"
#include "bench/Timing.h"
#include "veldrask/win32/ScopedHandle.h"

#include <psapi.h>
#include <tlhelp32.h>

namespace {

// The larger of the process's peak and present working set.
SIZE_T WorkingSetPeak(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(process, &counters, sizeof(counters))) return 0;
  return counters.PeakWorkingSetSize > counters.WorkingSetSize ? counters.PeakWorkingSetSize : counters.WorkingSetSize;
}

// The processes whose parent is parentId, opened once each and kept open until the run ends, so
// that their memory can be read for as long as they run.
class CChildProcesses {
public:
  explicit CChildProcesses(DWORD parentId) : m_parentId(parentId) {}

  // Opens the children started since the last call and returns the largest peak among all.
  SIZE_T Sample() {
    CScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.IsValid()) {
      PROCESSENTRY32 entry = {};
      entry.dwSize = sizeof(entry);
      for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
        // Direct children only. One that could not be opened is not in the map and is tried again
        // at the next sample. An open handle keeps its process id from being reused, so an id in
        // the map stays unique.
        if (entry.th32ParentProcessID != m_parentId || m_children.count(entry.th32ProcessID) != 0) continue;
        HANDLE child = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID);
        if (child != nullptr) m_children.emplace(entry.th32ProcessID, CScopedHandle(child));
      }
    }
    for (const auto& child : m_children) {
      SIZE_T peak = WorkingSetPeak(child.second.Get());
      if (peak > m_peak) m_peak = peak;
    }
    return m_peak;
  }

private:
  DWORD m_parentId;
  std::map<DWORD, CScopedHandle> m_children;
  SIZE_T m_peak = 0;
};

}  // namespace

ProcessRun RunProcess(const std::string& commandLine, DWORD sampleMs) {
  ProcessRun run;
  // TRUE makes the NUL handle inheritable; without it the child could not use it for its standard
  // streams.
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  CScopedHandle nothing(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    OPEN_EXISTING, 0, nullptr));
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nothing.Get();
  PROCESS_INFORMATION info = {};
  std::string line = commandLine;
  double start = NowSeconds();
  // A program that does not start leaves exitCode at 1 and seconds at 0.
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) return run;
  CScopedHandle process(info.hProcess);
  CScopedHandle thread(info.hThread);
  CChildProcesses children(info.dwProcessId);
  // With sampleMs 0 the wait is endless, the body never runs and both peaks stay 0.
  while (WaitForSingleObject(process.Get(), sampleMs != 0 ? sampleMs : INFINITE) == WAIT_TIMEOUT) {
    SIZE_T peak = WorkingSetPeak(process.Get());
    if (peak > run.peakBytes) run.peakBytes = peak;
    run.childPeakBytes = children.Sample();
  }
  run.seconds = NowSeconds() - start;
  GetExitCodeProcess(process.Get(), &run.exitCode);
  return run;
}

// The quotes keep a folder name with spaces in one argument.
std::string Host() { return "\"" + BinDir() + "veldrask-host.exe\""; }
