#include "host/output/OutputSink.h"

#include <stdio.h>

#include <utility>

#include "host/output/ConsoleOutput.h"
#include "host/output/FilePlaces.h"
#include "host/output/OutputFile.h"
#include "host/output/SystemText.h"

namespace {

const size_t kFlushSize = 1 << 16;

// The temporary file beside target: same folder, so that renaming it into place never copies.
std::string TemporaryPathFor(const std::string& target) {
  char suffix[48];
  snprintf(suffix, sizeof(suffix), ".%lu.tmp", static_cast<unsigned long>(GetCurrentProcessId()));
  return target + suffix;
}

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
  std::string temporary = TemporaryPathFor(path);
  // Shared for deletion: an interruption removes it while it is open.
  HANDLE created = CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) {
    *error = "cannot write " + path + ": " + SystemErrorText(GetLastError());
    return false;
  }
  m_file = CScopedHandle(created);
  m_temporary = temporary;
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
  if (!m_file.IsValid()) {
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
    if (!FlushFileBuffers(m_file.Get())) Failed(GetLastError());
    m_file.Close();
    if (!m_failed) PutInPlace();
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

// An existing file is replaced by ReplaceFileW, which keeps its attributes and its security on
// Windows; under Wine it keeps neither, and the attributes are given to the temporary file first.
// A file that is not there (any more) is moved into place.
void COutputSink::PutInPlace() {
  const DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (m_targetAttributes != INVALID_FILE_ATTRIBUTES) {
    DWORD kept = m_targetAttributes & kKept;
    if (!SetFileAttributesA(m_temporary.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL)) {
      Failed(GetLastError());
      return;
    }
    if (ReplaceFileW(FullWidePath(m_target).c_str(), FullWidePath(m_temporary).c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      return;
    }
    DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) {
      Failed(code);
      return;
    }
  }
  if (!MoveFileExA(m_temporary.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING)) Failed(GetLastError());
}

void COutputSink::Abandon() {
  m_buffer.clear();
  if (m_temporary.empty() || m_committed) return;
  m_file.Close();
  DeleteFileA(m_temporary.c_str());
  m_temporary.clear();
}

bool COutputSink::ToConsole() const { return !m_file.IsValid() && StdOut().IsConsole(); }
