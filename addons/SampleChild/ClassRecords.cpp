/*
 * Takes the memory and clock readings, builds a record tree from each and owns the trees.
 * CollectClass picks the builder by class id and stores the new tree in g_records, so callers only
 * borrow the pointer; ReleaseClassRecords destroys the trees together, and pointers handed out
 * before are then invalid. A repeated request takes a fresh reading and adds another tree.
 */
#include "ClassRecords.h"

#include <memory>
#include <string>
#include <vector>

#include "common/RecordBuilder.h"
#include "veldrask/win32/WinApi.h"

namespace {

const uint32_t kClassIds[] = {kClassIdMemory, kClassIdClock};

// Static, so that trees still held when the library is freed without FIN go with it.
std::vector<std::unique_ptr<CSysInfoData>> g_records;

CSysInfoData* MemoryRecord() {
  MEMORYSTATUSEX status = {};
  // The call fails unless dwLength is set beforehand.
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return NewRecord("Memory", "not available");
  CSysInfoData* memory = NewRecord("Memory", (NumberText(status.dwMemoryLoad) + "% in use").c_str());
  AddChildNumber(memory, "Physical total (bytes)", status.ullTotalPhys);
  AddChildNumber(memory, "Physical available (bytes)", status.ullAvailPhys);
  AddChildNumber(memory, "Virtual available (bytes)", status.ullAvailVirtual);
  return memory;
}

CSysInfoData* ClockRecord() {
  FILETIME utc, local;
  // Both texts come from this one reading, so they name the same instant.
  GetSystemTimeAsFileTime(&utc);
  FileTimeToLocalFileTime(&utc, &local);
  std::string localText = FileTimeText(local.dwLowDateTime, local.dwHighDateTime);
  CSysInfoData* clock = NewRecord("Clock", localText.c_str());
  AddChild(clock, "Local time", localText);
  AddChild(clock, "UTC time", FileTimeText(utc.dwLowDateTime, utc.dwHighDateTime));
  AddChildNumber(clock, "Since system start (s)", GetTickCount64() / 1000);
  return clock;
}

}  // namespace

bool ClassIdAt(int32_t index, uint32_t* classId) {
  // With two ids, 0 and 1 pass; -1 and 2 give false and leave *classId untouched.
  if (index < 0 || index >= static_cast<int32_t>(sizeof(kClassIds) / sizeof(kClassIds[0]))) return false;
  *classId = kClassIds[index];
  return true;
}

CSysInfoData* CollectClass(uint32_t classId) {
  CSysInfoData* record = nullptr;
  if (classId == kClassIdMemory) record = MemoryRecord();
  if (classId == kClassIdClock) record = ClockRecord();
  if (record != nullptr) g_records.emplace_back(record);
  return record;
}

void ReleaseClassRecords() { g_records.clear(); }
