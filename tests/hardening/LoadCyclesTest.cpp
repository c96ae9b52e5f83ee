// Loads and frees the module and every sample library 3,000 times, each in a process of its own
// (hardening_load_cycle_worker), all at once: the free TLS indexes after the last cycle equal
// those after the 10th, and the heap in use is within 1 MB of it. VELDRASK_HARDENING_LOAD_CYCLES
// sets another number of cycles (the long run by hand: 100000).
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RuntimeUsage.h"
#include "support/ModuleUnderTest.h"
#include "support/TempFolder.h"
#include "veldrask/win32/ScopedHandle.h"

namespace {

const int kDefaultCycles = 3000;
const size_t kHeapMargin = 1024 * 1024;
// Time allowed for each cycle of a worker (a few ms each under Wine), and for its start.
const DWORD kMsPerCycle = 50;
const DWORD kStartMs = 60000;

// The module, the sample add-ons and children, the SDK's example child, and a library built from
// the SDK that throws and catches an exception once per load, as add-ons may.
const char* const kLibraries[] = {"VELDRASK.dll",      "SampleOsInfo.dll", "SampleSysInfo.dll",
                                  "SampleDevInfo.dll", "SampleAppInfo.dll", "SampleChild.dll",
                                  "example_child.dll", "hard_throwing_library.dll"};

struct Worker {
  std::string library;
  std::string resultPath;
  CScopedHandle process;
};

CScopedHandle StartWorker(const std::string& library, int cycles, const std::string& resultPath) {
  std::string command = "\"" + TestBinDir() + "hardening_load_cycle_worker.exe\" \"" + TestBinDir() + library +
                        "\" " + std::to_string(cycles) + " \"" + resultPath + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return CScopedHandle();
  }
  CloseHandle(info.hThread);
  return CScopedHandle(info.hProcess);
}

std::string ReadLine(const std::string& path) {
  char line[256] = "";
  if (FILE* file = fopen(path.c_str(), "rb")) {
    if (!fgets(line, sizeof(line), file)) line[0] = '\0';
    fclose(file);
  }
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Reads the worker's "usage" line; false for anything else.
bool ParseUsage(const std::string& line, RuntimeUsage* tenth, RuntimeUsage* last) {
  unsigned long values[4] = {};
  if (sscanf(line.c_str(), "usage %lu %lu %lu %lu", &values[0], &values[1], &values[2], &values[3]) != 4) return false;
  tenth->freeTlsIndexes = values[0];
  tenth->heapBytes = values[1];
  last->freeTlsIndexes = values[2];
  last->heapBytes = values[3];
  return true;
}

TEST(LoadCycles, EveryLibraryLoadsAndFreesWithoutLosingTlsIndexesOrHeap) {
  const int cycles = CountFromEnvironment("VELDRASK_HARDENING_LOAD_CYCLES", kDefaultCycles);
  std::vector<Worker> workers;
  CTempFolder results;
  for (const char* library : kLibraries) {
    Worker worker{library, results.File(std::string(library) + ".txt"), CScopedHandle()};
    DeleteFileA(worker.resultPath.c_str());
    worker.process = StartWorker(worker.library, cycles, worker.resultPath);
    if (!worker.process.IsValid()) {
      ADD_FAILURE() << "cannot start the worker for " << library;
      continue;
    }
    workers.push_back(std::move(worker));
  }
  const DWORD deadline = GetTickCount() + kStartMs + static_cast<DWORD>(cycles) * kMsPerCycle;
  for (Worker& worker : workers) {
    SCOPED_TRACE(worker.library);
    DWORD left = deadline - GetTickCount();
    if (static_cast<LONG>(left) < 0) left = 0;
    bool ended = WaitForSingleObject(worker.process.Get(), left) == WAIT_OBJECT_0;
    if (!ended) {
      TerminateProcess(worker.process.Get(), 99);
      WaitForSingleObject(worker.process.Get(), INFINITE);
    }
    DWORD exitCode = 1;
    GetExitCodeProcess(worker.process.Get(), &exitCode);
    std::string line = ReadLine(worker.resultPath);
    DeleteFileA(worker.resultPath.c_str());
    if (!ended) {
      ADD_FAILURE() << "the worker did not end in time";
      continue;
    }
    RuntimeUsage tenth, last;
    if (exitCode != 0 || !ParseUsage(line, &tenth, &last)) {
      ADD_FAILURE() << "the worker ended with exit code " << exitCode << " and reported \"" << line << "\"";
      continue;
    }
    printf("%-26s %d cycles: free TLS indexes %lu after cycle 10, %lu after the last; heap in use %lu, %lu bytes\n",
           worker.library.c_str(), cycles, static_cast<unsigned long>(tenth.freeTlsIndexes),
           static_cast<unsigned long>(last.freeTlsIndexes), static_cast<unsigned long>(tenth.heapBytes),
           static_cast<unsigned long>(last.heapBytes));
    EXPECT_EQ(last.freeTlsIndexes, tenth.freeTlsIndexes);
    EXPECT_LE(HeapDifference(last, tenth), kHeapMargin);
  }
}

}  // namespace
