// The agent's own log, for people: one line per event (start, stop, each run with its outcome
// and duration, each entry that failed, each problem), each beginning with the time in UTC,
// never the result itself. The file is rotated by size. Every write is checked; the first
// failure is said on standard error once and kept. Lines may come from any thread.
#pragma once

#include <stdint.h>

#include <string>

#include "host/agent/AgentConfig.h"
#include "veldrask/win32/ScopedHandle.h"
#include "veldrask/win32/WinApi.h"

class CAgentLog {
public:
  CAgentLog();
  ~CAgentLog();
  CAgentLog(const CAgentLog&) = delete;
  CAgentLog& operator=(const CAgentLog&) = delete;

  // Appends to the file that file names from now on (rotated as it says); echo: each line also
  // on standard error. False with a one-line reason; the file open before stays in use.
  bool Open(const RotatedFile& file, bool echo, std::string* error);
  // "2026-12-25T07:30:00.125Z text".
  void Write(const std::string& utf8Text);
  // The same for a line written while any other thread may be anywhere (a console event, the
  // end of the process): no memory is taken, and the log is waited for at most a second.
  void WriteUrgent(const char* text);
  // True when no write failed; else *error says why.
  bool Written(std::string* error) const;

private:
  void WriteLocked(const char* line, size_t length);

  CRITICAL_SECTION m_lock;
  CScopedHandle m_file;
  RotatedFile m_place;
  uint64_t m_size = 0;
  bool m_echo = false;
  unsigned long m_errorCode = 0;
  std::string m_failedPath;
};

// The time now in UTC as the log writes it, into at least 32 bytes; returns the length.
size_t UtcNowText(char* text);
