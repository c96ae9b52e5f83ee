#include "host/output/OutputSink.h"

#include <utility>

#include "host/output/ConsoleOutput.h"
#include "host/output/OutputFile.h"
#include "host/output/SystemText.h"
#include "host/output/TemporaryFile.h"

namespace {

const size_t kFlushSize = 1 << 16;

}  // namespace

COutputSink::~COutputSink() { Abandon(); }

bool COutputSink::Open(const std::string& path, std::string* error) {
  if (path.empty() || path == "-") return true;
  m_place = path;
  std::string problem = UnwritablePlaceProblem(path);
  if (!problem.empty()) {
    *error = "cannot write " + path + ": " + problem;
    return false;
  }
  // An existing device or pipe is written in place; an existing regular file is replaced.
  HANDLE existing = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD code = GetLastError();
  if (existing != INVALID_HANDLE_VALUE) {
    CScopedHandle handle(existing);
    if (GetFileType(existing) != FILE_TYPE_DISK) {
      m_file = std::move(handle);
      return true;
    }
    // The replacement takes on these; Wine's ReplaceFileW does not carry them over.
    m_targetAttributes = GetFileAttributesA(path.c_str());
  } else if (code != ERROR_FILE_NOT_FOUND) {
    *error = "cannot write " + path + ": " + SystemErrorText(code);
    return false;
  }
  RemoveStaleTemporaryFiles(path);
  unsigned long failure = 0;
  if (!CreateTemporaryFile(path, &m_file, &m_temporary, &failure)) {
    *error = "cannot write " + path + ": " + SystemErrorText(failure);
    return false;
  }
  m_target = path;
  return true;
}

void COutputSink::Failed(unsigned long code) {
  m_failed = true;
  m_errorCode = code != 0 ? code : ERROR_WRITE_FAULT;
}

void COutputSink::Write(const char* data, size_t size) {
  if (m_failed) return;
  m_buffer.append(data, size);
  if (m_buffer.size() >= kFlushSize) FlushBuffer();
}

void COutputSink::FlushBuffer() {
  if (m_failed || m_buffer.empty()) {
    m_buffer.clear();
    return;
  }
  if (m_memory != nullptr) {
    m_memory->append(m_buffer);
  } else if (!m_file.IsValid()) {
    if (!StdOut().Write(m_buffer)) Failed(StdOut().LastError());
  } else {
    const char* p = m_buffer.data();
    size_t left = m_buffer.size();
    while (left > 0) {
      DWORD chunk = left > 0x100000 ? 0x100000 : static_cast<DWORD>(left);
      DWORD written = 0;
      if (!WriteFile(m_file.Get(), p, chunk, &written, nullptr) || written == 0) {
        Failed(GetLastError());
        break;
      }
      p += written;
      left -= written;
    }
  }
  m_buffer.clear();
}

bool COutputSink::Commit(std::string* error) {
  FlushBuffer();
  if (!m_temporary.empty() && !m_failed) {
    unsigned long failure = 0;
    if (!FlushFileBuffers(m_file.Get())) {
      Failed(GetLastError());
    } else if (!PutTemporaryFileInPlace(&m_file, m_temporary, m_target, m_targetAttributes, &failure)) {
      Failed(failure);
    }
  }
  if (m_failed) {
    *error = "cannot write " + m_place + ": " + SystemErrorText(m_errorCode);
    Abandon();
    return false;
  }
  m_committed = true;
  m_temporary.clear();
  return true;
}

void COutputSink::Abandon() {
  m_buffer.clear();
  if (m_temporary.empty() || m_committed) return;
  // Marked for deletion: closing it deletes it.
  m_file.Close();
  m_temporary.clear();
}

bool COutputSink::ToConsole() const { return m_memory == nullptr && !m_file.IsValid() && StdOut().IsConsole(); }
