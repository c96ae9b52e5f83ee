#include "host/output/OutputSink.h"

#include <algorithm>
#include <utility>

#include "host/output/ConsoleOutput.h"
#include "host/output/OutputFile.h"
#include "host/output/SystemText.h"
#include "host/output/TemporaryFile.h"

namespace {

// Large blocks: each write of a device or pipe is a call into the system, which under Wine is a
// round trip to its server.
const size_t kBufferSize = 1 << 20;

// Where the bytes may be cut so that no UTF-8 character is split: before a sequence at the end
// that is not yet whole. A console shows each block as characters of its own.
size_t WholeCharacters(const char* data, size_t size) {
  size_t back = 0;
  while (back < 3 && back < size && (static_cast<unsigned char>(data[size - 1 - back]) & 0xC0) == 0x80) ++back;
  if (back == size) return size;
  unsigned char lead = static_cast<unsigned char>(data[size - 1 - back]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length > back + 1 ? size - 1 - back : size;
}

// path made absolute, so that a change of the current folder (an add-on's, in one process) does
// not move the place; path itself when that fails.
std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 2];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof(full), full, nullptr);
  return n > 0 && n < sizeof(full) ? std::string(full, n) : path;
}

}  // namespace

COutputSink::COutputSink() : m_buffer(new char[kBufferSize]), m_next(m_buffer.get()), m_end(m_next + kBufferSize) {}

COutputSink::COutputSink(std::string* memory) : COutputSink() { m_memory = memory; }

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
  std::string target = FullPath(path);
  RemoveStaleTemporaryFiles(target);
  unsigned long failure = 0;
  if (!CreateTemporaryFile(target, &m_file, &m_temporary, &failure)) {
    *error = "cannot write " + path + ": " + SystemErrorText(failure);
    return false;
  }
  m_target = target;
  return true;
}

void COutputSink::Fail(const std::string& reason) {
  if (m_failed) return;
  Failed(ERROR_INVALID_DATA);
  m_reason = reason;
}

void COutputSink::Failed(unsigned long code) {
  m_failed = true;
  m_errorCode = code != 0 ? code : ERROR_WRITE_FAULT;
}

void COutputSink::WriteDecimal(uint64_t value) {
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char* at = Room(n);
  for (size_t i = 0; i < n; ++i) at[i] = digits[n - 1 - i];
  Advance(n);
}

bool COutputSink::Hand(const char* data, size_t size) {
  if (m_failed) return false;
  if (m_memory != nullptr) {
    m_memory->append(data, size);
    return true;
  }
  if (!m_file.IsValid()) {
    if (!StdOut().Write(data, size)) Failed(StdOut().LastError());
    return !m_failed;
  }
  while (size > 0) {
    DWORD chunk = size > kBufferSize ? static_cast<DWORD>(kBufferSize) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(m_file.Get(), data, chunk, &written, nullptr) || written == 0) {
      Failed(GetLastError());
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

void COutputSink::Drain() {
  char* start = m_buffer.get();
  size_t size = static_cast<size_t>(m_next - start);
  size_t whole = ToConsole() ? WholeCharacters(start, size) : size;
  Hand(start, whole);
  memmove(start, start + whole, size - whole);
  m_next = start + (size - whole);
}

void COutputSink::WriteLarge(const char* data, size_t size) {
  if (ToConsole()) {
    // Through the buffer, so that each block ends with a whole character.
    while (size > 0) {
      if (m_next == m_end) Drain();
      size_t n = std::min(size, static_cast<size_t>(m_end - m_next));
      memcpy(m_next, data, n);
      m_next += n;
      data += n;
      size -= n;
    }
    return;
  }
  Drain();
  if (size <= kBufferSize) {
    memcpy(m_next, data, size);
    m_next += size;
  } else {
    Hand(data, size);
  }
}

bool COutputSink::Commit(std::string* error) {
  Hand(m_buffer.get(), static_cast<size_t>(m_next - m_buffer.get()));
  m_next = m_buffer.get();
  if (!m_temporary.empty() && !m_failed) {
    unsigned long failure = 0;
    if (!FlushFileBuffers(m_file.Get())) {
      Failed(GetLastError());
    } else if (!PutTemporaryFileInPlace(&m_file, m_temporary, m_target, m_targetAttributes, &failure)) {
      Failed(failure);
    }
  }
  if (m_failed) {
    *error = "cannot write " + m_place + ": " + (m_reason.empty() ? SystemErrorText(m_errorCode) : m_reason);
    Abandon();
    return false;
  }
  m_committed = true;
  m_temporary.clear();
  return true;
}

void COutputSink::Abandon() {
  m_next = m_buffer.get();
  if (m_temporary.empty() || m_committed) return;
  // Marked for deletion: closing it deletes it.
  m_file.Close();
  m_temporary.clear();
}

bool COutputSink::ToConsole() const { return m_memory == nullptr && !m_file.IsValid() && StdOut().IsConsole(); }
