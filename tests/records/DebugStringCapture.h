// Takes the process's debug-string output (OutputDebugStringA) the way a debugger would, through
// a vectored exception handler, while an instance exists. Every output call is kept as one piece.
//
// Records write their trace only when somebody can hear it, so a listening capture also stands
// as a debug-string reader: it creates the system's "DBWIN_BUFFER" mapping and events, which
// every process of the Wine prefix sees (tests that use it run alone). A watching capture only
// watches, which shows whether anything is written at all while nobody listens.
#pragma once

#include <string>
#include <vector>

#include "veldrask/win32/ScopedHandle.h"

class CDebugStringCapture {
public:
  enum class Mode { kListening, kWatching };

  explicit CDebugStringCapture(Mode mode = Mode::kListening);
  ~CDebugStringCapture();
  CDebugStringCapture(const CDebugStringCapture&) = delete;
  CDebugStringCapture& operator=(const CDebugStringCapture&) = delete;

  // The pieces, in order.
  std::vector<std::string> Pieces() const;
  // All pieces, each followed by kSeparator: compact enough for millions of calls.
  const std::string& Joined() const { return m_joined; }
  size_t Count() const { return m_count; }

  static const char kSeparator = '\x01';

private:
  static long __stdcall Handler(struct _EXCEPTION_POINTERS* info);

  // A listening capture's reader objects. Its buffer-ready event stays set, so that a writer of
  // another process never waits for it.
  CScopedHandle m_buffer;
  CScopedHandle m_bufferReady;
  CScopedHandle m_dataReady;
  void* m_handler;
  std::string m_joined;
  size_t m_count = 0;
};
