// Entry "GetPrinterInfo" (class Printer, single record): the number of printers, the default
// printer and one child per installed printer. No printer gives the count 0 and no children. The
// printing library is loaded for the call only (common/EntryLibrary.h).
#include <string>
#include <vector>

#include "common/EntryLibrary.h"
#include "common/KeptResults.h"
#include "common/RecordBuilder.h"
#include "veldrask/AddOnExports.h"
#include "veldrask/win32/WinApi.h"

#include <winspool.h>

namespace {

// Local printers together with the network printers that this user has connected to.
const DWORD kEnumFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
const char kNotAvailable[] = "not available";

// The printing library's functions that the entry calls.
struct CSpooler {
  // Looks both functions up once. The library object must outlive this one, since the pointers
  // lead into the loaded library.
  explicit CSpooler(const CEntryLibrary& library)
      : enumPrinters(library.Find<decltype(&EnumPrintersA)>("EnumPrintersA")),
        getDefaultPrinter(library.Find<decltype(&GetDefaultPrinterA)>("GetDefaultPrinterA")) {}
  // To be checked before either pointer is called, as a failed lookup leaves null.
  bool IsComplete() const { return enumPrinters != nullptr && getDefaultPrinter != nullptr; }

  decltype(&EnumPrintersA) enumPrinters;
  decltype(&GetDefaultPrinterA) getDefaultPrinter;
};

// The spooler may leave a text field null, for example the share name of an unshared printer, so
// null and empty are both shown as "none".
const char* OrNone(const char* text) { return text != nullptr && text[0] != 0 ? text : "none"; }

// A failed call, as when no default printer is set or the name is longer than the buffer, also
// gives "none".
std::string DefaultPrinter(const CSpooler& spooler) {
  char name[512];
  DWORD size = sizeof(name);
  return spooler.getDefaultPrinter(name, &size) ? std::string(name) : std::string("none");
}

void AddPrinter(CSysInfoData* printers, const PRINTER_INFO_2A& info) {
  CSysInfoData* printer = AddChild(printers, OrNone(info.pPrinterName), OrNone(info.pDriverName));
  AddChild(printer, "Driver", OrNone(info.pDriverName));
  AddChild(printer, "Port", OrNone(info.pPortName));
  AddChild(printer, "Share name", OrNone(info.pShareName));
  AddChild(printer, "Location", OrNone(info.pLocation));
  AddChild(printer, "Comment", OrNone(info.pComment));
  // Status is a set of bit flags, so it is shown in hexadecimal; 0 means that no flag is set.
  AddChild(printer, "Status", HexText(info.Status));
  AddChildNumber(printer, "Jobs", info.cJobs);
}

}  // namespace

VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetPrinterInfo(void) {
  CSysInfoData* printers = NewRecord("Printers", "0");
  CEntryLibrary library("winspool.drv");
  CSpooler spooler(library);
  if (!spooler.IsComplete()) {
    printers->value = kNotAvailable;
    return KeepResult(printers);
  }
  DWORD needed = 0, count = 0;
  // This first call has no buffer and is expected to fail when there are printers; only the size
  // it leaves in needed matters.
  spooler.enumPrinters(kEnumFlags, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  // Cleared so that the count is 0 when needed is 0 and the second call is skipped.
  count = 0;
  if (needed > 0 && !spooler.enumPrinters(kEnumFlags, nullptr, 2, buffer.data(), needed, &needed, &count)) {
    printers->value = kNotAvailable;
    return KeepResult(printers);
  }
  printers->value = NumberText(count).c_str();
  AddChild(printers, "Default printer", DefaultPrinter(spooler));
  // The buffer starts with count structures, and their text pointers lead to strings further on in
  // the same buffer, so it must outlive the loop.
  const PRINTER_INFO_2A* infos = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) AddPrinter(printers, infos[i]);
  return KeepResult(printers);
}
