// Log lines travel upward as "&WRITELOG" records to the parent entry; the module keeps no log.
#pragma once

#include "veldrask/CommandPacket.h"
#include "veldrask/win32/WinApi.h"

// Delivers text as one "&WRITELOG" record from moduleName to entry, or through the module's own
// SendCommand when entry is null. Returns 1 when handed to entry directly, else 0.
int WriteLog(const char* text, ZEP_SENDCOMMAND entry, const char* moduleName);

// The system's message text for code (with its trailing CR LF), allocated with LocalAlloc; the
// caller releases it with LocalFree. When the system has no text, a text of our own.
char* GetSystemErrorText(DWORD code);

// Owner of a GetSystemErrorText result.
class CSystemErrorText {
public:
  explicit CSystemErrorText(DWORD code) : m_text(GetSystemErrorText(code)) {}
  ~CSystemErrorText() { LocalFree(m_text); }
  CSystemErrorText(const CSystemErrorText&) = delete;
  CSystemErrorText& operator=(const CSystemErrorText&) = delete;
  const char* Get() const { return m_text ? m_text : ""; }

private:
  char* m_text;
};

// An address (a library handle, an entry point) as the 32-bit number that log lines print.
inline unsigned Hex32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// A module log line: WriteLog with the current parent entry and the module's own name.
void Log(const char* text);
// The same with printf-style formatting.
void LogF(const char* format, ...);
