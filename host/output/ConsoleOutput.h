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

  // Writes utf8 whole; a failed write is dropped (there is nowhere to report it).
  void Write(const std::string& utf8) const;
  // True when the stream is a console: GetConsoleMode succeeds only on a console handle, while
  // a pipe or a file (GetFileType FILE_TYPE_PIPE or FILE_TYPE_DISK) refuses it.
  bool IsConsole() const { return m_console; }

private:
  HANDLE m_handle;
  bool m_console;
};

CTextStream& StdOut();
CTextStream& StdErr();
