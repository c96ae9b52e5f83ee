/*
 * Writes the registry entries that tell the host which add-on libraries and children to load, and
 * makes the files that faulty registrations point at. Each add-on library gets a numbered key with
 * numbered entry keys below it, while a child is a single named value. The Register functions are
 * ready-made sets built on AddAddOn. Registration has to precede the RunHost call that should see
 * it, and the object must live until that run is over.
 */
#include "HostRegistration.h"

#include <stdio.h>
#include <string.h>

#include "HostProcess.h"
#include "support/ModuleUnderTest.h"
#include "veldrask/win32/WinApi.h"

std::string MachineGuid() {
  char text[128];
  DWORD size = sizeof(text);
  // Only a REG_SZ value is accepted, and RegGetValueA makes sure it ends with a NUL. A value too
  // long for the buffer fails like a missing one.
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid", RRF_RT_REG_SZ, nullptr,
                   text, &size) != ERROR_SUCCESS) {
    return std::string();
  }
  return text;
}

std::string TestFile(const std::string& name) {
  // A backslash anywhere marks the name as a path and leaves it alone; a bare file name is put in
  // the test folder.
  return name.find('\\') == std::string::npos ? TestBinDir() + name : name;
}

CHostRegistration::CHostRegistration() : m_addOns(kAddOnInfoKey), m_children(kCommandTargetKey) {}

void CHostRegistration::AddAddOn(const std::string& dll, const std::vector<AddOnEntry>& entries) {
  // The counter is shared with AddAddOnTyped and never restarts, so registering the same DLL twice
  // gives two keys, such as lib1 and lib2, instead of overwriting the first.
  std::string library = m_addOns.Path() + "\\lib" + std::to_string(++m_libraries);
  CTestRegistryKey::SetStringAt(library, "DLLName", TestFile(dll));
  int n = 0;
  for (const AddOnEntry& entry : entries) {
    std::string key = library + "\\entry" + std::to_string(++n);
    CTestRegistryKey::SetStringAt(key, "EntryClass", entry.category);
    CTestRegistryKey::SetStringAt(key, "EntryName", entry.procedure);
    CTestRegistryKey::SetStringAt(key, "EntryDescription", entry.description);
    CTestRegistryKey::SetStringAt(key, "EntryType", entry.type);
    // An empty type is still written as an empty string, but an empty order leaves the value out
    // altogether.
    if (!entry.order.empty()) CTestRegistryKey::SetStringAt(key, "EntryOrder", entry.order);
  }
}

void CHostRegistration::AddAddOnTyped(const std::string& dll, const std::string& category,
                                      const std::string& procedure, DWORD type) {
  std::string library = m_addOns.Path() + "\\lib" + std::to_string(++m_libraries);
  CTestRegistryKey::SetStringAt(library, "DLLName", TestFile(dll));
  // The terminators are part of the data: "Disk" as REG_MULTI_SZ is passed on as 6 bytes, four
  // letters and two NULs, and as another type with one NUL, 5 bytes.
  std::string end(type == REG_MULTI_SZ ? 2 : 1, '\0');
  CTestRegistryKey::SetValueAt(library + "\\entry1", "EntryClass", type, category + end);
  CTestRegistryKey::SetValueAt(library + "\\entry1", "EntryName", type, procedure + end);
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

// Differs from RegisterBasicAddOns only in leaving out the Network entry, so a change to one of
// the other entries belongs in both.
void RegisterGoodAddOns(CHostRegistration& registration) {
  registration.AddAddOn("host_addon_basic.dll", {{"Windows", "HostWindows", "Operating system", "", "7"},
                                                 {"Disk", "HostDisks", "Disk drives", "ENUM", ""},
                                                 {"Printer", "HostNoPrinter", "Printers", "", ""}});
  registration.AddAddOn("host_addon_kept.dll", {{"Registry", "HostRegistry", "Run keys", "", ""}});
}

// Call this after registering the faulty library, because its place in the order comes from the
// higher library number it gets.
void RegisterLaterDisplay(CHostRegistration& registration) {
  registration.AddAddOn("host_addon_basic.dll", {{"Display", "HostWindows", "Display adapters", "", ""}});
}

std::string SixtyFourBitCopy() {
  std::string bytes = ReadFileBytes(TestFile("host_addon_basic.dll"));
  std::string path = TempPath("x64.dll");
  uint32_t header = 0;
  // In a PE file the four bytes at 0x3C give the offset of the PE signature. The machine field
  // follows that 4-byte signature, low byte first, so 0x8664 is stored as 64 86.
  memcpy(&header, bytes.data() + 0x3C, sizeof(header));
  bytes[header + 4] = '\x64';  // IMAGE_FILE_MACHINE_AMD64, 0x8664
  bytes[header + 5] = '\x86';
  FILE* file = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
  return path;
}

// The content does not begin with the MZ mark of an executable, so loading it fails as a bad EXE
// format despite the .dll name.
std::string TextFile() {
  std::string path = TempPath("notes.dll");
  FILE* file = fopen(path.c_str(), "wb");
  fputs("not a library\r\n", file);
  fclose(file);
  return path;
}

std::string Folder() {
  std::string path = TempPath("folder.dll");
  // TempPath supplies the path, and the directory is created at that path itself, so the DLLName
  // exists but cannot be opened as a file.
  CreateDirectoryA(path.c_str(), nullptr);
  return path;
}
