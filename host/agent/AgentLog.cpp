/*
 * Writes time-stamped lines to a file that rotates by size, with an optional copy on standard
 * error. Write and WriteUrgent each build the whole line before taking m_lock, then pass it to
 * WriteLocked, which does the size count, the rotation and the error handling. The first failure
 * closes the file and is kept: later lines are at most echoed, and Written gives the reason.
 */
#include "host/agent/AgentLog.h"

#include "host/agent/FileRotation.h"
#include "host/output/ConsoleOutput.h"
#include "host/output/SystemText.h"

namespace {

const DWORD kUrgentWaitMs = 1000;
const size_t kUrgentLineBytes = 1024;

// Writes value as digits digits into text.
char* Digits(char* text, unsigned value, int digits) {
  // Filled from the right, with zeros in front: 7 in 3 digits gives "007".
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return text + digits;
}

bool OpenForAppend(const std::string& path, CScopedHandle* file, uint64_t* size, unsigned long* code) {
  // Shared for deletion: a reader that holds it open does not keep it from being rotated.
  HANDLE handle = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *code = GetLastError();
    return false;
  }
  LARGE_INTEGER bytes;
  // A size that cannot be read counts as 0, which puts rotation off instead of failing the open.
  if (!GetFileSizeEx(handle, &bytes)) bytes.QuadPart = 0;
  *file = CScopedHandle(handle);
  *size = static_cast<uint64_t>(bytes.QuadPart);
  return true;
}

}  // namespace

// Gives 24 characters and a terminating zero without taking memory, which WriteUrgent relies on.
size_t UtcNowText(char* text) {
  SYSTEMTIME t;
  GetSystemTime(&t);
  char* p = Digits(text, t.wYear, 4);
  *p++ = '-';
  p = Digits(p, t.wMonth, 2);
  *p++ = '-';
  p = Digits(p, t.wDay, 2);
  *p++ = 'T';
  p = Digits(p, t.wHour, 2);
  *p++ = ':';
  p = Digits(p, t.wMinute, 2);
  *p++ = ':';
  p = Digits(p, t.wSecond, 2);
  *p++ = '.';
  p = Digits(p, t.wMilliseconds, 3);
  *p++ = 'Z';
  *p = '\0';
  return static_cast<size_t>(p - text);
}

CAgentLog::CAgentLog() { InitializeCriticalSection(&m_lock); }

CAgentLog::~CAgentLog() { DeleteCriticalSection(&m_lock); }

bool CAgentLog::Open(const RotatedFile& file, bool echo, std::string* error) {
  CScopedHandle opened;
  uint64_t size = 0;
  unsigned long code = 0;
  // Opened before the lock is taken, so that writers wait only for the swap and a failure leaves
  // the old file in place.
  if (!OpenForAppend(file.path, &opened, &size, &code)) {
    *error = "cannot write " + file.path + ": " + SystemErrorText(code);
    return false;
  }
  EnterCriticalSection(&m_lock);
  m_file = std::move(opened);
  m_place = file;
  m_size = size;
  m_echo = echo;
  LeaveCriticalSection(&m_lock);
  return true;
}

void CAgentLog::Write(const std::string& utf8Text) {
  char stamp[32];
  std::string line(stamp, UtcNowText(stamp));
  line += ' ';
  // Line breaks in the text become spaces, so that one event stays one line.
  for (char c : utf8Text) line += c == '\n' || c == '\r' ? ' ' : c;
  line += '\n';
  EnterCriticalSection(&m_lock);
  WriteLocked(line.data(), line.size());
  LeaveCriticalSection(&m_lock);
}

void CAgentLog::WriteUrgent(const char* text) {
  char line[kUrgentLineBytes];
  size_t length = UtcNowText(line);
  line[length++] = ' ';
  // One byte is kept for the line break: after 25 bytes of time and space, 998 of text fit and the
  // rest is cut.
  for (const char* c = text; *c != '\0' && length < sizeof(line) - 1; ++c) line[length++] = *c;
  line[length++] = '\n';
  // Tried every 10 ms and given up after 1000 ms, losing the line: the holder may be a thread that
  // does not let go.
  for (DWORD waited = 0; !TryEnterCriticalSection(&m_lock); waited += 10) {
    if (waited >= kUrgentWaitMs) return;
    Sleep(10);
  }
  WriteLocked(line, length);
  LeaveCriticalSection(&m_lock);
}

void CAgentLog::WriteLocked(const char* line, size_t length) {
  if (m_echo) {
    DWORD shown = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &shown, nullptr);
  }
  if (!m_file.IsValid() || m_errorCode != 0) return;
  unsigned long code = 0;
  // An empty file is not rotated, so a line longer than rotateBytes is still written. With
  // rotateBytes 1000 and m_size 950, 50 more bytes fit and 51 rotate first.
  if (m_size > 0 && m_size + length > m_place.rotateBytes) {
    m_file.Close();
    if (!RotateFile(m_place.path, m_place.keep, &code) || !OpenForAppend(m_place.path, &m_file, &m_size, &code)) {
      m_errorCode = code;
      m_failedPath = m_place.path;
    }
  }
  DWORD written = 0;
  if (m_errorCode == 0 && (!WriteFile(m_file.Get(), line, static_cast<DWORD>(length), &written, nullptr) ||
                           written != length)) {
    // A short write may leave no error code; a nonzero one is needed, since m_errorCode also marks
    // the log as failed.
    m_errorCode = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    m_failedPath = m_place.path;
  }
  if (m_errorCode != 0) {
    // Said once, where people may see it: the log itself cannot say it.
    static const char kFailed[] = "veldrask-host: the agent's log cannot be written any more\n";
    DWORD shown = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kFailed, sizeof(kFailed) - 1, &shown, nullptr);
    m_file.Close();
    return;
  }
  m_size += written;
}

bool CAgentLog::Written(std::string* error) const {
  if (m_errorCode == 0) return true;
  *error = "cannot write " + m_failedPath + ": " + SystemErrorText(m_errorCode);
  return false;
}
