// The registration of add-on libraries and children as the module reads it from the registry,
// and what a check of each library found. Texts are ANSI text, as the registry holds them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct RegisteredAddOnEntry {
  std::string key;          // the entry's subkey
  std::string entryClass;   // "EntryClass", default ""
  std::string entryName;    // "EntryName", default ""
  std::string description;  // "EntryDescription", default ""
  std::string type;         // "EntryType", default ""
  std::string order;        // "EntryOrder", default "128"
};

struct RegisteredLibrary {
  std::string key;      // the library's subkey
  std::string dllName;  // "DLLName", default ""
  std::vector<RegisteredAddOnEntry> entries;
  // The module releases a library right after each use unless one of its entries serves
  // SystemFile, Registry, EventLog or CfgFile; then it stays loaded until CLEAR.
  bool releasedAfterUse = true;
};

struct RegisteredChild {
  std::string name;  // the value's name: the child's target name
  std::string path;  // the value's data: its library
};

struct Registration {
  std::string addOnKey;  // where the libraries are registered, below HKEY_LOCAL_MACHINE
  std::vector<RegisteredLibrary> libraries;
  std::string childKey;  // where the children are registered
  std::vector<RegisteredChild> children;
};

// What loading one library in a worker found.
struct LibraryCheck {
  bool loaded = false;
  uint32_t loadError = 0;                   // the system's code when it did not load
  std::vector<std::string> missingExports;  // required exports it lacks, in the contract's order
  bool hasVersion = false;                  // an add-on's GetExtDLLVersion ran
  std::string version;                      // and returned this
  std::vector<bool> proceduresFound;        // an add-on's: per entry, its EntryName is exported
  // How the worker ended before the check was done ("crashed in StartDLL: access violation
  // (0xC0000005)", "timed out after 60 s in StartDLL"); empty when it was done.
  std::string ended;
};
