// Entry "GetComputerInfo" (class Computer, single record): computer and user name, processor,
// memory, and the BIOS and system maker and model from SMBIOS through the module's service.
#include <string>

#include "SmbiosReader.h"
#include "common/AddOnServices.h"
#include "common/KeptResults.h"
#include "common/RecordBuilder.h"
#include "common/RegistryText.h"
#include "veldrask/AddOnExports.h"
#include "veldrask/win32/WinApi.h"

namespace {

// The key of the first logical processor; its texts stand for the whole machine.
const char kProcessorKey[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
const char kNotAvailable[] = "not available";
const char kNoSmbios[] = "the SMBIOS service gave no answer";

// SMBIOS structure types and the offsets of their string fields.
const uint8_t kBiosInformation = 0;
// Offsets count from the start of the structure, whose header takes the first four bytes, so 0x04
// is the first field. Each such byte holds the number of a string stored after the structure, not
// the text itself.
const uint8_t kBiosVendor = 0x04, kBiosVersion = 0x05, kBiosReleaseDate = 0x08;
const uint8_t kSystemInformation = 1;
const uint8_t kSystemManufacturer = 0x04, kSystemProductName = 0x05, kSystemVersion = 0x06, kSystemSerial = 0x07;

const char* ArchitectureText(WORD architecture) {
  switch (architecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
    case PROCESSOR_ARCHITECTURE_AMD64: return "x64";
    case PROCESSOR_ARCHITECTURE_ARM: return "ARM";
    case PROCESSOR_ARCHITECTURE_ARM64: return "ARM64";
    case PROCESSOR_ARCHITECTURE_IA64: return "IA64";
    default: return "unknown";
  }
}

// GetComputerNameA and GetUserNameA have the same signature, so one helper serves both. size goes
// in as the buffer's capacity; a failed query gives "not available".
std::string NameText(BOOL (WINAPI* query)(LPSTR, LPDWORD)) {
  char name[257];
  DWORD size = sizeof(name);
  return query(name, &size) ? std::string(name) : kNotAvailable;
}

// A text of the firmware, or a record value that says it has none.
std::string OrNotSet(const std::string& text) { return text.empty() ? "not set" : text; }

void AddProcessor(CSysInfoData* computer) {
  SYSTEM_INFO system;
  // The native variant reports the real processor architecture even when a 32-bit process runs on
  // 64-bit Windows, where GetSystemInfo would describe the emulated one.
  GetNativeSystemInfo(&system);
  CRegistryKey key;
  (void)key.Open(HKEY_LOCAL_MACHINE, kProcessorKey);  // without it every text is kNotAvailable
  CSysInfoData* processor = AddChild(computer, "Processor", ValueTextOr(key, "ProcessorNameString", kNotAvailable));
  // Counts logical processors, so a core with two hardware threads counts twice.
  AddChildNumber(processor, "Count", system.dwNumberOfProcessors);
  AddChild(processor, "Architecture", ArchitectureText(system.wProcessorArchitecture));
  AddChild(processor, "Vendor", ValueTextOr(key, "VendorIdentifier", kNotAvailable));
  AddChild(processor, "Identifier", ValueTextOr(key, "Identifier", kNotAvailable));
  AddChild(processor, "Speed (MHz)", ValueTextOr(key, "~MHz", kNotAvailable));
}

void AddMemory(CSysInfoData* computer) {
  MEMORYSTATUSEX status = {};
  // Has to be set before the call, which checks it and fails otherwise.
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) {
    AddChild(computer, "Memory", kNotAvailable);
    return;
  }
  CSysInfoData* memory = AddChild(computer, "Memory", NumberText(status.ullTotalPhys));
  AddChildNumber(memory, "Physical total (bytes)", status.ullTotalPhys);
  AddChildNumber(memory, "Physical available (bytes)", status.ullAvailPhys);
  // This is the limit of memory that can be committed, physical memory included, and not the size
  // of the page file alone.
  AddChildNumber(memory, "Page file total (bytes)", status.ullTotalPageFile);
  // The address space of the calling process, so a 32-bit build shows far less than a 64-bit one.
  AddChildNumber(memory, "Virtual total (bytes)", status.ullTotalVirtual);
  AddChildNumber(memory, "Load (%)", status.dwMemoryLoad);
}

void AddSmbiosVersion(CSysInfoData* computer) {
  PFN_SMBIOSGetVersion query = Services().smbiosGetVersion;
  unsigned char major = 0, minor = 0;
  // The service pointer can be null, so it is tested before the call; a null pointer and a failed
  // query are reported alike.
  if (query == nullptr || !query(&major, &minor)) {
    AddChild(computer, "SMBIOS version", kNotAvailable);
    return;
  }
  // Major 3 and minor 2 give "3.2".
  AddChild(computer, "SMBIOS version", NumberText(major) + "." + NumberText(minor));
}

// Separates two cases: no structure found gives "not available" with a reason below it, while a
// structure found with an empty string gives "not set" for that field.
void AddBios(CSysInfoData* computer) {
  CSmbiosStructure bios = CSmbiosStructure::Find(kBiosInformation);
  if (!bios.Found()) {
    // The inner call returns the new "BIOS" record, so the reason becomes its child and not a
    // child of computer.
    AddChild(AddChild(computer, "BIOS", kNotAvailable), "Reason", kNoSmbios);
    return;
  }
  CSysInfoData* record = AddChild(computer, "BIOS", OrNotSet(bios.StringAt(kBiosVendor)));
  AddChild(record, "Vendor", OrNotSet(bios.StringAt(kBiosVendor)));
  AddChild(record, "Version", OrNotSet(bios.StringAt(kBiosVersion)));
  AddChild(record, "Release date", OrNotSet(bios.StringAt(kBiosReleaseDate)));
}

void AddSystem(CSysInfoData* computer) {
  CSmbiosStructure system = CSmbiosStructure::Find(kSystemInformation);
  if (!system.Found()) {
    AddChild(AddChild(computer, "System", kNotAvailable), "Reason", kNoSmbios);
    return;
  }
  std::string maker = system.StringAt(kSystemManufacturer);
  std::string model = system.StringAt(kSystemProductName);
  // The space is added only between two non-empty parts: "Maker" and "X1" give "Maker X1", "Maker"
  // alone stays "Maker" without a trailing space, and two empty parts stay empty, which OrNotSet
  // then turns into "not set".
  std::string both = maker.empty() || model.empty() ? maker + model : maker + " " + model;
  CSysInfoData* record = AddChild(computer, "System", OrNotSet(both));
  AddChild(record, "Manufacturer", OrNotSet(maker));
  AddChild(record, "Product name", OrNotSet(model));
  AddChild(record, "Version", OrNotSet(system.StringAt(kSystemVersion)));
  AddChild(record, "Serial number", OrNotSet(system.StringAt(kSystemSerial)));
}

}  // namespace

// Each helper adds its own child to computer even when its source fails, so one failure does not
// stop the rest. The order of the calls is the order in which the children are added.
VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetComputerInfo(void) {
  std::string computerName = NameText(GetComputerNameA);
  CSysInfoData* computer = NewRecord("Computer", computerName.c_str());
  AddChild(computer, "Computer name", computerName);
  AddChild(computer, "User name", NameText(GetUserNameA));
  AddProcessor(computer);
  AddMemory(computer);
  AddSmbiosVersion(computer);
  AddBios(computer);
  AddSystem(computer);
  return KeepResult(computer);
}
