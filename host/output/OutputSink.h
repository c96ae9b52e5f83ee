// Where a result's text goes: standard output or a file, written through a buffer.
#pragma once

#include <string>

#include "veldrask/win32/ScopedHandle.h"

class CTextStream;

class COutputSink {
public:
  // Standard output.
  COutputSink();
  ~COutputSink();
  COutputSink(const COutputSink&) = delete;
  COutputSink& operator=(const COutputSink&) = delete;

  // Writes to the file at path instead (created or emptied). False with the reason in *error.
  bool OpenFile(const std::string& path, std::string* error);
  void Write(const std::string& text);
  // Hands what is buffered on; false (with the reason) when a file write failed.
  bool Flush(std::string* error);

private:
  CScopedHandle m_file;
  std::string m_path;
  std::string m_buffer;
  bool m_failed = false;
  unsigned long m_errorCode = 0;
};
