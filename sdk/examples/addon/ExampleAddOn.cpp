// An example add-on information library, built against the installed SDK alone. Its one entry,
// GetExampleInfo (registered in the category Others as a SINGLE entry), returns one record that
// describes the library, with two children: the file it was loaded from, and the name of the
// operating system as the host's WMI service answers it.
#include <memory>
#include <vector>

#include "veldrask/AddOnExports.h"
#include "veldrask/win32/WinApi.h"

namespace {

const char kVersion[] = "1.0.0.0";
const char kNotAvailable[] = "not available";

// The host's WMI query, handed over by SetCTEntryPoint after every load; null before.
PFN_WMIGetInfo g_wmiGetInfo = nullptr;

// Every tree that the entry returned. The module reads them in place or copies them, so each stays
// valid until StopDLL. Static, so that trees still held when the library is freed go with it.
std::vector<std::unique_ptr<CSysInfoData>> g_results;

CSysInfoData* AddChild(CSysInfoData* parent, const char* name, const char* value) {
  CSysInfoData* child = new CSysInfoData;
  child->Set(name, value);
  parent->children.AddTail(child);
  return child;
}

// The path of this library's own file.
CString LibraryFile() {
  HMODULE self = nullptr;
  char path[MAX_PATH];
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&g_results), &self)) {
    return kNotAvailable;
  }
  DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return kNotAvailable;
  return CString(path, static_cast<int>(length));
}

// The Caption of Win32_OperatingSystem. The answer (class, one child per instance, one grandchild
// per property) belongs to the host: its text is copied, the tree itself is never deleted or
// linked into a tree of this library.
CString OperatingSystemName() {
  if (g_wmiGetInfo == nullptr) return kNotAvailable;
  const CSysInfoData* answer = g_wmiGetInfo("Win32_OperatingSystem", "Caption", nullptr);
  if (answer == nullptr || answer->children.IsEmpty()) return kNotAvailable;
  const CSysInfoData* instance = static_cast<const CSysInfoData*>(answer->children.GetHead());
  if (instance->children.IsEmpty()) return kNotAvailable;
  return static_cast<const CSysInfoData*>(instance->children.GetHead())->value;
}

}  // namespace

// The entry, registered with "EntryName" GetExampleInfo and listed in ExampleAddOn.def.
VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetExampleInfo(void);

// Nothing to prepare: the entry gathers its information when it is called.
void __cdecl StartDLL(void) {}

// Only the WMI query is used here; every service may fail, so its result is checked.
void __cdecl SetCTEntryPoint(PFN_SMBIOSGetStaticInfo, PFN_SMBIOSGetStaticInfoHandle, PFN_SMBIOSGetVersion,
                             PFN_WMIGetInfo wmiGetInfo, PFN_WMIGetVersion, PFN_GetOVDependInfo) {
  g_wmiGetInfo = wmiGetInfo;
}

// The module copies the text at once.
const char* __cdecl GetExtDLLVersion(void) { return kVersion; }

// Nothing reads the returned records any more: the module has copied them (a library released
// after each use, as this one is) or released the result that linked them (CLEAR, FIN).
void __cdecl StopDLL(void) { g_results.clear(); }

CSysInfoData* __cdecl GetExampleInfo(void) {
  std::unique_ptr<CSysInfoData> record(new CSysInfoData);
  record->Set("Example add-on", kVersion);
  AddChild(record.get(), "Library file", LibraryFile());
  AddChild(record.get(), "Operating system", OperatingSystemName());
  g_results.push_back(std::move(record));
  return g_results.back().get();
}
