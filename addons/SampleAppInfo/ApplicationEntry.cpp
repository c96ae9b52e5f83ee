// Entry "GetApplicationInfo" (class Application, ENUM): one result per installed program that
// the Uninstall keys of the machine and of the user list with a display name.
#include <string>

#include "common/KeptResults.h"
#include "common/RecordBuilder.h"
#include "common/RegistryText.h"
#include "veldrask/AddOnExports.h"
#include "veldrask/win32/RegistryKey.h"
#include "veldrask/win32/WinApi.h"

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const DWORD kMaxPrograms = 4096;

struct UninstallRoot {
  HKEY root;
  const char* name;
};
const UninstallRoot kRoots[] = {
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
};

void AddPrograms(CSysInfoData* container, const UninstallRoot& root) {
  CRegistryKey uninstall;
  if (uninstall.Open(root.root, kUninstallKey) != ERROR_SUCCESS) return;
  char name[256];
  for (DWORD index = 0; index < kMaxPrograms; ++index) {
    DWORD size = sizeof(name);
    if (uninstall.EnumKey(index, name, &size) != ERROR_SUCCESS) break;
    CRegistryKey program;
    std::string displayName;
    // Entries without a display name are parts of other programs, not programs of their own.
    if (program.Open(uninstall.Get(), name) != ERROR_SUCCESS || !ReadValueText(program, "DisplayName", &displayName) ||
        displayName.empty()) {
      continue;
    }
    CSysInfoData* record = AddChild(container, displayName.c_str(), ValueTextOr(program, "DisplayVersion", "unknown"));
    AddChild(record, "Version", ValueTextOr(program, "DisplayVersion", "unknown"));
    AddChild(record, "Publisher", ValueTextOr(program, "Publisher", "unknown"));
    AddChild(record, "Install date", ValueTextOr(program, "InstallDate", "unknown"));
    AddChild(record, "Install location", ValueTextOr(program, "InstallLocation", "unknown"));
    AddChild(record, "Uninstall command", ValueTextOr(program, "UninstallString", "none"));
    AddChild(record, "Registry key", std::string(root.name) + "\\" + kUninstallKey + "\\" + name);
  }
}

}  // namespace

VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetApplicationInfo(void) {
  CSysInfoData* container = NewRecord("Installed programs", "");
  for (const UninstallRoot& root : kRoots) AddPrograms(container, root);
  container->value = NumberText(container->children.GetCount()).c_str();
  return KeepResult(container);
}
