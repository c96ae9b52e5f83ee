/*
 * Sends UTF-8 text to standard output or standard error. The constructor asks once whether the
 * handle is a console, and Write and Columns follow that answer: a console gets converted UTF-16
 * in one call, any other handle gets the bytes in bounded pieces.
 */
#include "host/output/ConsoleOutput.h"

#include "host/output/TextCodec.h"

namespace {
// The most one write hands on: a pipe's reader takes it in the pieces it wants.
const DWORD kLargestWrite = 1 << 20;
}  // namespace

CTextStream::CTextStream(DWORD stdHandleId) : m_handle(GetStdHandle(stdHandleId)), m_console(false) {
  DWORD mode = 0;
  m_console = m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE && GetConsoleMode(m_handle, &mode) != 0;
}

bool CTextStream::Write(const char* utf8, size_t size) const {
  if (m_handle == nullptr || m_handle == INVALID_HANDLE_VALUE || size == 0) return true;
  DWORD written = 0;
  if (m_console) {
    std::wstring wide = Utf8ToWide(utf8, size);
    if (!WriteConsoleW(m_handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
      m_lastError = GetLastError();
      return false;
    }
    return true;
  }
  const char* p = utf8;
  size_t left = size;
  while (left > 0) {
    DWORD chunk = left > kLargestWrite ? kLargestWrite : static_cast<DWORD>(left);
    // WriteFile may take less than the chunk, so the loop goes on with the rest. A success with
    // zero bytes counts as a failure, or the loop might never end.
    if (!WriteFile(m_handle, p, chunk, &written, nullptr) || written == 0) {
      m_lastError = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
      return false;
    }
    p += written;
    left -= written;
  }
  return true;
}

size_t CTextStream::Columns() const {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!m_console || !GetConsoleScreenBufferInfo(m_handle, &info)) return 0;
  // Both edges of srWindow are inclusive: 0 to 79 is 80 columns.
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<size_t>(columns) : 0;
}

CTextStream& StdOut() {
  static CTextStream stream(STD_OUTPUT_HANDLE);
  return stream;
}

CTextStream& StdErr() {
  static CTextStream stream(STD_ERROR_HANDLE);
  return stream;
}
