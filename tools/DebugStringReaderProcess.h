// Runs debug_string_reader from the running program's folder, listening for this process, and
// hands over what it received: a real debug-string reader beside the code that writes.
#pragma once

#include <string>
#include <vector>

#include "veldrask/win32/ScopedHandle.h"

class CDebugStringReaderProcess {
public:
  // Starts the reader and waits until it listens (IsListening), or until it has given up.
  CDebugStringReaderProcess();
  // Stops a reader that still runs.
  ~CDebugStringReaderProcess();
  CDebugStringReaderProcess(const CDebugStringReaderProcess&) = delete;
  CDebugStringReaderProcess& operator=(const CDebugStringReaderProcess&) = delete;

  bool IsListening() const { return m_listening; }
  // Why the reader does not listen or did not deliver; empty while nothing failed.
  const std::string& Failure() const { return m_failure; }

  // Stops the reader; *pieces are the strings that it received from this process, one per
  // OutputDebugStringA call, in order. False (with Failure) when it did not deliver them.
  bool Stop(std::vector<std::string>* pieces);

private:
  std::string m_output;
  CScopedHandle m_ready;
  CScopedHandle m_stop;
  CScopedHandle m_process;
  bool m_listening = false;
  std::string m_failure;
};
