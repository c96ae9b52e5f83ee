// The host's log writer: every "&WRITELOG" line that reaches the parent entry is appended to
// the log file as "[SOURCE] text", the text byte for byte as the sender wrote it.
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
  // Appends one line: "[" source "] " text "\n". Does nothing while no file is open.
  void Write(const char* source, const char* text);
  const std::string& Path() const { return m_path; }
  // Closes the file and deletes it when no line was written; true when it did so.
  bool DiscardIfEmpty();

private:
  CScopedHandle m_file;
  std::string m_path;
  bool m_wroteLine = false;
};

// Where the log goes when no --log is given: beside outputPath when one is given, else in the
// current folder; the name is veldrask-host.log.
std::string DefaultLogPath(const std::string& outputPath);
