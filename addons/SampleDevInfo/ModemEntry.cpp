// Entry "GetModemInfo" (class Modem, single record): the number of installed modems and one
// child per modem from the modem device class in the registry. No modem gives the count 0.
#include <string>

#include "common/KeptResults.h"
#include "common/RecordBuilder.h"
#include "common/RegistryText.h"
#include "veldrask/AddOnExports.h"
#include "veldrask/win32/RegistryKey.h"
#include "veldrask/win32/WinApi.h"

namespace {

// The device setup class of modems; each installed modem is a numbered subkey ("0000", ...).
const char kModemClassKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}";
const DWORD kMaxModems = 256;

bool IsInstanceKeyName(const char* name) {
  for (const char* c = name; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return name[0] != 0;
}

}  // namespace

VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetModemInfo(void) {
  CSysInfoData* modems = NewRecord("Modems", "0");
  CRegistryKey classKey;
  if (classKey.Open(HKEY_LOCAL_MACHINE, kModemClassKey) != ERROR_SUCCESS) return KeepResult(modems);
  uint64_t count = 0;
  char name[256];
  for (DWORD index = 0; index < kMaxModems; ++index) {
    DWORD size = sizeof(name);
    if (classKey.EnumKey(index, name, &size) != ERROR_SUCCESS) break;
    CRegistryKey modemKey;
    if (!IsInstanceKeyName(name) || modemKey.Open(classKey.Get(), name) != ERROR_SUCCESS) continue;
    std::string description = ValueTextOr(modemKey, "DriverDesc", "unknown modem");
    CSysInfoData* modem = AddChild(modems, ValueTextOr(modemKey, "FriendlyName", description.c_str()).c_str(),
                                   ValueTextOr(modemKey, "AttachedTo", "none"));
    AddChild(modem, "Description", description);
    AddChild(modem, "Port", ValueTextOr(modemKey, "AttachedTo", "none"));
    AddChild(modem, "Manufacturer", ValueTextOr(modemKey, "ProviderName", "unknown"));
    ++count;
  }
  modems->value = NumberText(count).c_str();
  return KeepResult(modems);
}
