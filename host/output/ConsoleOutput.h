// Standard output and standard error as UTF-8 text streams. A stream that is a console (a
// terminal, under Wine) is written as UTF-16 so that the console shows the characters; any other
// (a pipe, a file) gets the UTF-8 bytes unchanged.
#pragma once

#include <string>

#include "veldrask/win32/WinApi.h"

class CTextStream {
public:
  explicit CTextStream(DWORD stdHandleId);
  CTextStream(const CTextStream&) = delete;
  CTextStream& operator=(const CTextStream&) = delete;

  // Writes utf8 whole; false when the system refused a part (LastError says why). A stream
  // without a handle takes everything.
  bool Write(const char* utf8, size_t size) const;
  bool Write(const std::string& utf8) const { return Write(utf8.data(), utf8.size()); }
  unsigned long LastError() const { return m_lastError; }
  // True when the stream is a console: GetConsoleMode succeeds only on a console handle, while
  // a pipe or a file (GetFileType FILE_TYPE_PIPE or FILE_TYPE_DISK) refuses it.
  bool IsConsole() const { return m_console; }
  // The width of the console's window in columns; 0 when the stream is no console.
  size_t Columns() const;

private:
  HANDLE m_handle;
  bool m_console;
  mutable unsigned long m_lastError = 0;
};

CTextStream& StdOut();
CTextStream& StdErr();
