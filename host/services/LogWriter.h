// The host's log writer: every "&WRITELOG" line that reaches the parent entry is appended to
// the log file named with --log as "[SOURCE] text", the text byte for byte as the sender wrote
// it. Every write is checked; the first failure is kept.
#pragma once

#include <string>

#include "veldrask/win32/ScopedHandle.h"

class CLogWriter {
public:
  CLogWriter() = default;
  CLogWriter(const CLogWriter&) = delete;
  CLogWriter& operator=(const CLogWriter&) = delete;

  // Creates (or empties) the file at path. False with the system's reason in *error.
  bool Open(const std::string& path, std::string* error);
  // Appends one line: "[" source "] " text "\n". Does nothing while no file is open or after a
  // write failed.
  void Write(const char* source, const char* text);
  // True when no write failed; else *error is "cannot write PATH: reason".
  bool Written(std::string* error) const;

private:
  CScopedHandle m_file;
  std::string m_path;
  unsigned long m_errorCode = 0;
};
