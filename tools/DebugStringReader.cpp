// debug_string_reader OUTPUT PROCESS-ID READY-EVENT STOP-EVENT
//
// A debug-string reader as debug viewers are: it creates the system's debug-string buffer
// "DBWIN_BUFFER" with its events "DBWIN_BUFFER_READY" and "DBWIN_DATA_READY" and receives every
// string that a process writes with OutputDebugStringA while it listens. It sets the named event
// READY-EVENT once it listens, keeps the strings of process PROCESS-ID (decimal), each followed by
// a NUL, and when the named event STOP-EVENT is set writes them to the file OUTPUT and ends.
// Exit code 0; 2 for a bad command line; 3 when another reader listens already; 4 when a system
// call or writing OUTPUT failed.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "sdk/DebugStringBuffer.h"
#include "veldrask/win32/ScopedHandle.h"
#include "veldrask/win32/WinApi.h"

namespace {

const int kExitUsage = 2;
const int kExitOtherReader = 3;
const int kExitFailed = 4;

// A view of the buffer, unmapped on destruction.
class CBufferView {
public:
  explicit CBufferView(HANDLE mapping) : m_view(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kDebugStringBufferSize)) {}
  ~CBufferView() {
    if (m_view != nullptr) UnmapViewOfFile(m_view);
  }
  CBufferView(const CBufferView&) = delete;
  CBufferView& operator=(const CBufferView&) = delete;

  bool IsValid() const { return m_view != nullptr; }
  DWORD ProcessId() const { return *static_cast<const DWORD*>(m_view); }
  // The string, cut at the end of the buffer when its NUL is missing.
  std::string Text() const {
    const char* text = static_cast<const char*>(m_view) + sizeof(DWORD);
    size_t length = 0;
    while (length < kDebugStringBufferSize - sizeof(DWORD) && text[length] != '\0') ++length;
    return std::string(text, length);
  }

private:
  void* m_view;
};

enum class Created { kOwn, kExisted, kFailed };

// Takes a named object just created; one that existed already is another reader's.
Created Own(HANDLE created, CScopedHandle& handle) {
  DWORD error = GetLastError();
  handle = CScopedHandle(created);
  if (!handle.IsValid()) return Created::kFailed;
  return error == ERROR_ALREADY_EXISTS ? Created::kExisted : Created::kOwn;
}

bool WriteAll(const char* path, const std::string& bytes) {
  FILE* file = fopen(path, "wb");
  if (file == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: debug_string_reader OUTPUT PROCESS-ID READY-EVENT STOP-EVENT\n");
    return kExitUsage;
  }
  DWORD processId = strtoul(argv[2], nullptr, 10);
  CScopedHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]));
  CScopedHandle stop(OpenEventA(SYNCHRONIZE, FALSE, argv[4]));
  if (!ready.IsValid() || !stop.IsValid()) {
    fprintf(stderr, "debug_string_reader: the events %s and %s do not open\n", argv[3], argv[4]);
    return kExitFailed;
  }
  CScopedHandle mapping;
  CScopedHandle bufferReady;
  CScopedHandle dataReady;
  const Created created[] = {
      Own(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kDebugStringBufferSize,
                             kDebugStringBufferName),
          mapping),
      Own(CreateEventA(nullptr, FALSE, FALSE, kDebugStringBufferReadyName), bufferReady),
      Own(CreateEventA(nullptr, FALSE, FALSE, kDebugStringDataReadyName), dataReady),
  };
  for (Created c : created) {
    if (c == Created::kExisted) {
      fprintf(stderr, "debug_string_reader: another reader listens already\n");
      return kExitOtherReader;
    }
    if (c == Created::kFailed) {
      fprintf(stderr, "debug_string_reader: cannot create the debug-string buffer and its events\n");
      return kExitFailed;
    }
  }
  CBufferView view(mapping.Get());
  if (!view.IsValid()) {
    fprintf(stderr, "debug_string_reader: cannot map the debug-string buffer\n");
    return kExitFailed;
  }

  std::string received;
  SetEvent(ready.Get());
  HANDLE waits[2] = {dataReady.Get(), stop.Get()};  // a string that came before the stop is taken first
  for (;;) {
    SetEvent(bufferReady.Get());
    DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (which != WAIT_OBJECT_0) break;
    if (view.ProcessId() == processId) {
      received += view.Text();
      received += '\0';
    }
  }
  if (!WriteAll(argv[1], received)) {
    fprintf(stderr, "debug_string_reader: cannot write %s\n", argv[1]);
    return kExitFailed;
  }
  return 0;
}
