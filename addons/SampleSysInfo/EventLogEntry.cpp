// Entry "GetEventLogInfo" (class EventLog, ENUM): one result per event log that the system has,
// with its record count and as many of its latest events as it lets us read.
#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "common/KeptResults.h"
#include "common/RecordBuilder.h"
#include "veldrask/AddOnExports.h"
#include "veldrask/win32/EventLogHandle.h"
#include "veldrask/win32/RegistryKey.h"
#include "veldrask/win32/WinApi.h"

namespace {

const char kEventLogKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog";
const char kServiceParameters[] = "Parameters";
// Looked for when the registry lists no log.
const char* const kStandardLogs[] = {"Application", "System", "Security"};
const int kMaxEvents = 10;
const DWORD kReadBufferBytes = 64 * 1024;
// Seconds from 1601-01-01 (FILETIME) to 1970-01-01 (event time stamps).
const uint64_t kUnixEpochSeconds = 11644473600ull;

std::vector<std::string> LogNames() {
  std::vector<std::string> names;
  CRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kEventLogKey) == ERROR_SUCCESS) {
    char name[256];
    DWORD size = sizeof(name);
    for (DWORD index = 0; key.EnumKey(index, name, &size) == ERROR_SUCCESS; ++index, size = sizeof(name)) {
      // Every service key may hold a "Parameters" subkey of its own settings; it is no log.
      if (strcmp(name, kServiceParameters) != 0) names.push_back(name);
    }
  }
  if (names.empty()) names.assign(std::begin(kStandardLogs), std::end(kStandardLogs));
  return names;
}

const char* EventTypeText(WORD type) {
  switch (type) {
    case EVENTLOG_SUCCESS: return "Success";
    case EVENTLOG_ERROR_TYPE: return "Error";
    case EVENTLOG_WARNING_TYPE: return "Warning";
    case EVENTLOG_INFORMATION_TYPE: return "Information";
    case EVENTLOG_AUDIT_SUCCESS: return "Audit success";
    case EVENTLOG_AUDIT_FAILURE: return "Audit failure";
    default: return "unknown";
  }
}

std::string EventTimeText(DWORD secondsSince1970) {
  uint64_t ticks = (secondsSince1970 + kUnixEpochSeconds) * 10000000ull;
  return FileTimeText(static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32));
}

void AddEvent(CSysInfoData* events, const EVENTLOGRECORD* event, DWORD length) {
  // The source name follows the fixed part; it ends within the record or is left out.
  const char* source = reinterpret_cast<const char*>(event + 1);
  size_t room = length - sizeof(EVENTLOGRECORD);
  std::string sourceName(source, strnlen(source, room));
  CSysInfoData* record = AddChild(events, ("Event " + NumberText(event->RecordNumber)).c_str(), sourceName);
  AddChildNumber(record, "Event id", event->EventID & 0xFFFF);
  AddChild(record, "Type", EventTypeText(event->EventType));
  AddChildNumber(record, "Category", event->EventCategory);
  AddChild(record, "Generated (UTC)", EventTimeText(event->TimeGenerated));
}

// Reads the newest events first; stops at kMaxEvents, at the end, or at the first failure or
// damaged record.
void AddLatestEvents(CSysInfoData* log, const CEventLogHandle& handle) {
  CSysInfoData* events = AddChild(log, "Latest events", "0");
  std::vector<BYTE> buffer(kReadBufferBytes);
  int count = 0;
  while (count < kMaxEvents) {
    DWORD read = 0, needed = 0;
    if (!ReadEventLogA(handle.Get(), EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0, buffer.data(),
                       kReadBufferBytes, &read, &needed) || read == 0) {
      break;
    }
    int before = count;
    for (DWORD pos = 0; pos + sizeof(EVENTLOGRECORD) <= read && count < kMaxEvents;) {
      const EVENTLOGRECORD* event = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + pos);
      if (event->Length < sizeof(EVENTLOGRECORD) || event->Length > read - pos) break;
      AddEvent(events, event, event->Length);
      ++count;
      pos += event->Length;
    }
    if (count == before) break;  // nothing readable in what came back
  }
  events->value = NumberText(count).c_str();
}

CSysInfoData* LogRecord(const std::string& name) {
  CSysInfoData* log = NewRecord(name.c_str(), "");
  CEventLogHandle handle;
  DWORD error = handle.Open(name.c_str());
  if (error != ERROR_SUCCESS) {
    log->value = ("cannot be opened, error " + NumberText(error)).c_str();
    return log;
  }
  DWORD records = 0, oldest = 0;
  if (GetNumberOfEventLogRecords(handle.Get(), &records)) {
    log->value = NumberText(records).c_str();
    AddChildNumber(log, "Records", records);
  } else {
    log->value = "record count not available";
  }
  if (GetOldestEventLogRecord(handle.Get(), &oldest)) AddChildNumber(log, "Oldest record", oldest);
  AddLatestEvents(log, handle);
  return log;
}

}  // namespace

VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetEventLogInfo(void) {
  CSysInfoData* container = NewRecord("Event logs", "");
  for (const std::string& name : LogNames()) container->children.AddTail(LogRecord(name));
  return KeepResult(container);
}
