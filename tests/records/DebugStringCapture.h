// Takes the process's debug-string output (OutputDebugStringA) the way a debugger would, through
// a vectored exception handler, while an instance exists. Every output call is kept as one piece.
#pragma once

#include <string>
#include <vector>

class CDebugStringCapture {
public:
  CDebugStringCapture();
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

  void* m_handler;
  std::string m_joined;
  size_t m_count = 0;
};
