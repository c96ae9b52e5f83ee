// An add-on information library built the way add-on authors build theirs: against include/ and
// the static libraries classlib and veldrask_sdk alone. It makes records with its own code, and
// works on records that other modules made. Everything it makes stays its own until StopDLL.
#include "classlib/Archive.h"
#include "classlib/MemFile.h"
#include "veldrask/AddOnExports.h"

namespace {

PFN_WMIGetInfo g_wmiGetInfo = nullptr;
CObList g_kept;  // of CSysInfoData*: the library's records, released by StopDLL

CSysInfoData* Keep(CSysInfoData* record) {
  if (record != nullptr) g_kept.AddTail(record);
  return record;
}

CSysInfoData* NewRecord(const char* name, const char* value, uint32_t attributes) {
  CSysInfoData* record = new CSysInfoData;
  record->Set(name, value);
  record->attributes = attributes;
  return record;
}

}  // namespace

VELDRASK_ADDON_EXPORT void __cdecl StartDLL(void) {}

VELDRASK_ADDON_EXPORT void __cdecl SetCTEntryPoint(PFN_SMBIOSGetStaticInfo, PFN_SMBIOSGetStaticInfoHandle,
                                                   PFN_SMBIOSGetVersion, PFN_WMIGetInfo wmiGetInfo,
                                                   PFN_WMIGetVersion, PFN_GetOVDependInfo) {
  g_wmiGetInfo = wmiGetInfo;
}

VELDRASK_ADDON_EXPORT const char* __cdecl GetExtDLLVersion(void) { return "1.0.0.0"; }

VELDRASK_ADDON_EXPORT void __cdecl StopDLL(void) {
  while (!g_kept.IsEmpty()) delete static_cast<CSysInfoData*>(g_kept.RemoveHead());
  g_wmiGetInfo = nullptr;
}

// Entry procedure: AddOn=made here#42(child1=v1#1(g=#2),child2=v2#3).
VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl MakeRecords(void) {
  CSysInfoData* root = NewRecord("AddOn", "made here", 0x42);
  CSysInfoData* child1 = NewRecord("child1", "v1", 1);
  child1->children.AddTail(NewRecord("g", "", 2));
  root->children.AddTail(child1);
  root->children.AddTail(NewRecord("child2", "v2", 3));
  return Keep(root);
}

// Entry procedure: the library's copy of what the module's WMIGetInfo answers, or null.
VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl QueryWmiCopy(void) {
  if (g_wmiGetInfo == nullptr) return nullptr;
  CSysInfoData* answer = g_wmiGetInfo("Win32_OperatingSystem", "Caption", nullptr);
  return answer ? Keep(answer->Clone()) : nullptr;
}

// For the tests: the library's code at work on a record of another module.
VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl CloneForeign(const CSysInfoData* record) {
  return Keep(record->Clone());
}

// Archives record into the library's own memory file and copies at most capacity bytes of it to
// out; returns the archive's full length.
VELDRASK_ADDON_EXPORT unsigned int __cdecl SerializeForeign(CSysInfoData* record, char* out, unsigned int capacity) {
  CMemFile file;
  CArchive archive(&file, CArchive::store);
  record->Serialize(archive);
  archive.Close();
  file.SeekToBegin();
  file.Read(out, capacity);
  return file.GetLength();
}

VELDRASK_ADDON_EXPORT void __cdecl DestroyForeign(CSysInfoData* record) { delete record; }
