// Programs that the benchmark runs as a user would, whole process each: the time from
// CreateProcess to the end, the exit code and the peak memory of the process and of the
// processes it starts (veldrask-host's workers).
#pragma once

#include <string>

#include "veldrask/win32/WinApi.h"

struct ProcessRun {
  DWORD exitCode = 1;
  double seconds = 0;
  SIZE_T peakBytes = 0;       // the largest working set seen while it ran
  SIZE_T childPeakBytes = 0;  // the same of the processes it started (the largest of them)
};

// Runs commandLine with standard input, output and error on NUL; samples its memory (and that
// of the processes it starts) every sampleMs when that is not 0.
ProcessRun RunProcess(const std::string& commandLine, DWORD sampleMs);

// veldrask-host.exe of the build, quoted for a command line.
std::string Host();
