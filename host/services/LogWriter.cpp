/*
 * Appends tagged lines to one open file and keeps the first error, so that callers write without
 * checking and ask Written once.
 */
#include "host/services/LogWriter.h"

#include "host/output/OutputFile.h"
#include "host/output/SystemText.h"

bool CLogWriter::Open(const std::string& path, std::string* error) {
  if (!CreateOutputFile(path, &m_file, error)) return false;
  m_path = path;
  return true;
}

void CLogWriter::Write(const char* source, const char* text) {
  if (!m_file.IsValid() || m_errorCode != 0) return;
  std::string line = "[";
  line += source;
  line += "] ";
  line += text;
  line += '\n';
  DWORD written = 0;
  if (!WriteFile(m_file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
      written != line.size()) {
    // A short write can leave GetLastError() at 0. ERROR_WRITE_FAULT keeps m_errorCode nonzero,
    // which stops later writes and makes Written fail.
    m_errorCode = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
  }
}

bool CLogWriter::Written(std::string* error) const {
  if (m_errorCode == 0) return true;
  *error = "cannot write " + m_path + ": " + SystemErrorText(m_errorCode);
  return false;
}
