#include "HostRegistration.h"

#include "support/ModuleUnderTest.h"

std::string TestFile(const std::string& name) {
  return name.find('\\') == std::string::npos ? TestBinDir() + name : name;
}

CHostRegistration::CHostRegistration() : m_addOns(kAddOnInfoKey), m_children(kCommandTargetKey) {}

void CHostRegistration::AddAddOn(const std::string& dll, const std::vector<AddOnEntry>& entries) {
  std::string library = m_addOns.Path() + "\\lib" + std::to_string(++m_libraries);
  CTestRegistryKey::SetStringAt(library, "DLLName", TestFile(dll));
  int n = 0;
  for (const AddOnEntry& entry : entries) {
    std::string key = library + "\\entry" + std::to_string(++n);
    CTestRegistryKey::SetStringAt(key, "EntryClass", entry.category);
    CTestRegistryKey::SetStringAt(key, "EntryName", entry.procedure);
    CTestRegistryKey::SetStringAt(key, "EntryDescription", entry.description);
    CTestRegistryKey::SetStringAt(key, "EntryType", entry.type);
    if (!entry.order.empty()) CTestRegistryKey::SetStringAt(key, "EntryOrder", entry.order);
  }
}

void CHostRegistration::AddChild(const std::string& name, const std::string& dll) {
  m_children.SetString(name, TestFile(dll));
}

void RegisterBasicAddOns(CHostRegistration& registration) {
  registration.AddAddOn("host_addon_basic.dll", {
                                                    {"Windows", "HostWindows", "Operating system", "", "7"},
                                                    {"Disk", "HostDisks", "Disk drives", "ENUM", ""},
                                                    {"Printer", "HostNoPrinter", "Printers", "", ""},
                                                    {"Network", "HostMissing", "Network adapters", "", ""},
                                                });
  registration.AddAddOn("host_addon_kept.dll", {{"Registry", "HostRegistry", "Run keys", "", ""}});
}
