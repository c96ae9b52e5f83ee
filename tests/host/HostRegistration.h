// The add-on libraries and children of the host tests, registered in the build's Wine prefix for
// the length of a test and removed again afterwards.
#pragma once

#include <string>
#include <vector>

#include "support/TestRegistry.h"

struct AddOnEntry {
  std::string category;     // "EntryClass"
  std::string procedure;    // "EntryName"
  std::string description;  // "EntryDescription"
  std::string type;         // "EntryType"
  std::string order;        // "EntryOrder"; empty: not written
};

class CHostRegistration {
public:
  // Empties the add-on list and the module's child list.
  CHostRegistration();
  CHostRegistration(const CHostRegistration&) = delete;
  CHostRegistration& operator=(const CHostRegistration&) = delete;

  // Registers dll (a file of the test folder, or a full path) with its entries.
  void AddAddOn(const std::string& dll, const std::vector<AddOnEntry>& entries);
  // Registers dll with one entry whose EntryClass and EntryName are stored as values of type
  // (REG_BINARY, REG_MULTI_SZ: the text and its NUL, and for REG_MULTI_SZ the list's end).
  void AddAddOnTyped(const std::string& dll, const std::string& category, const std::string& procedure, DWORD type);
  // Registers a child command target of the module.
  void AddChild(const std::string& name, const std::string& dll);

private:
  CTestRegistryKey m_addOns;
  CTestRegistryKey m_children;
  int m_libraries = 0;
};

// The prefix's HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Cryptography\MachineGuid; "" when there is none.
std::string MachineGuid();

// Full path of a file in the test program's folder.
std::string TestFile(const std::string& name);
// The basic add-ons: host_addon_basic (Windows, Disk, Printer, Network) and host_addon_kept
// (Registry).
void RegisterBasicAddOns(CHostRegistration& registration);

// The add-ons of the fault tests that do their work; a fault goes beside them. A good Display
// entry (RegisterLaterDisplay) comes after the faulty one, so the faulty entry's own category
// keeps what the rest of it collects.
void RegisterGoodAddOns(CHostRegistration& registration);
void RegisterLaterDisplay(CHostRegistration& registration);

// Files a DLLName may wrongly name, each made in a fresh folder: a copy of a test DLL whose
// header says it is for x64, a text file named like a library, and a folder named like one.
std::string SixtyFourBitCopy();
std::string TextFile();
std::string Folder();
