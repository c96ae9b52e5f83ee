#include "host/services/LogWriter.h"

#include <string.h>

#include "host/output/OutputFile.h"

namespace {
const char kLogFileName[] = "veldrask-host.log";
}  // namespace

bool CLogWriter::Open(const std::string& path, std::string* error) {
  if (!CreateOutputFile(path, &m_file, error)) return false;
  m_path = path;
  return true;
}

void CLogWriter::Write(const char* source, const char* text) {
  if (!m_file.IsValid()) return;
  std::string line = "[";
  line += source;
  line += "] ";
  line += text;
  line += '\n';
  DWORD written = 0;
  WriteFile(m_file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  m_wroteLine = true;
}

bool CLogWriter::DiscardIfEmpty() {
  if (!m_file.IsValid() || m_wroteLine) return false;
  m_file.Close();
  DeleteFileA(m_path.c_str());
  return true;
}

std::string DefaultLogPath(const std::string& outputPath) {
  size_t slash = outputPath.find_last_of("\\/");
  if (slash == std::string::npos) return kLogFileName;
  return outputPath.substr(0, slash + 1) + kLogFileName;
}
