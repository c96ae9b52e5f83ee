// Runs veldrask-host as a process of its own, with its standard output and standard error read
// through pipes, as a user's shell would run it.
#pragma once

#include <string>
#include <vector>

struct HostRun {
  int exitCode = -1;
  std::string out;  // standard output, as bytes
  std::string err;  // standard error, as bytes
};

// Runs veldrask-host.exe from the test program's folder with args (each quoted as needed),
// waiting at most timeoutMs. Environment: the test's own, with VELDRASK_PAUSE_MS=pause.
HostRun RunHost(const std::vector<std::string>& args, unsigned long timeoutMs = 300000, const char* pause = "0");
// The same with folder as the host's current folder.
HostRun RunHostIn(const std::string& folder, const std::vector<std::string>& args, unsigned long timeoutMs = 300000,
                  const char* pause = "0");

// The Unix path that Wine gives path (a Windows path), "" when it has none.
std::string UnixPathOf(const std::string& path);

// A file path in a fresh folder of its own under the temporary folder (a CTempFolder), removed
// with everything in it when the running test ends, passed or failed.
std::string TempPath(const std::string& name);
// The bytes of a file ("" when it cannot be read).
std::string ReadFileBytes(const std::string& path);
// Lines of text (split at "\n", a trailing "\r" removed).
std::vector<std::string> SplitLines(const std::string& text);
// The part of a result's tree form between its heading and its summary: the categories with
// their records, and the entry table when there is one.
std::string TreeBody(const std::string& tree);
