#include "host/output/OutputSink.h"

#include "host/output/ConsoleOutput.h"
#include "host/output/OutputFile.h"
#include "host/output/SystemText.h"

namespace {
const size_t kFlushSize = 1 << 16;
}  // namespace

COutputSink::COutputSink() {}

COutputSink::~COutputSink() {
  std::string ignored;
  Flush(&ignored);
}

bool COutputSink::OpenFile(const std::string& path, std::string* error) {
  if (!CreateOutputFile(path, &m_file, error)) return false;
  m_path = path;
  return true;
}

void COutputSink::Write(const std::string& text) {
  m_buffer += text;
  if (m_buffer.size() >= kFlushSize) {
    std::string ignored;
    Flush(&ignored);
  }
}

bool COutputSink::Flush(std::string* error) {
  if (!m_buffer.empty()) {
    if (!m_file.IsValid()) {
      StdOut().Write(m_buffer);
    } else if (!m_failed) {
      DWORD written = 0;
      if (!WriteFile(m_file.Get(), m_buffer.data(), static_cast<DWORD>(m_buffer.size()), &written, nullptr) ||
          written != m_buffer.size()) {
        m_failed = true;
        m_errorCode = GetLastError();
      }
    }
    m_buffer.clear();
  }
  if (m_failed) *error = "cannot write " + m_path + ": " + SystemErrorText(m_errorCode);
  return !m_failed;
}
