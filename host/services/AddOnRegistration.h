// The add-on libraries registered under HKEY_LOCAL_MACHINE "SOFTWARE\ORVANE\Sorvelin\AddOnInfo",
// read as the module reads them: one subkey per library with "DLLName", one subkey per entry.
#pragma once

#include <string>
#include <vector>

// The add-on library list key, below HKEY_LOCAL_MACHINE.
extern const char kAddOnInfoKeyPath[];

struct RegisteredEntry {
  std::string key;          // the entry's subkey
  std::string entryClass;   // "EntryClass" (ANSI text), "" when missing
  std::string name;         // "EntryName"
  std::string description;  // "EntryDescription"
  std::string type;         // "EntryType"
  std::string order;        // "EntryOrder", "128" when missing
};

struct RegisteredLibrary {
  std::string key;      // the library's subkey
  std::string dllName;  // "DLLName"
  std::vector<RegisteredEntry> entries;
  // Stays loaded from registration to CLEAR: an entry of SystemFile, Registry, EventLog or
  // CfgFile; else released after each use.
  bool keptLoaded = false;
};

// The libraries in the registry's order; none when the key is missing.
std::vector<RegisteredLibrary> ReadAddOnRegistration();
// The category name that a mistyped entry class most likely means ("others": "Others",
// "Printr": "Printer"); "" when none is near. An exact name gives itself.
std::string NearestCategory(const std::string& entryClass);
// True when entryClass is exactly one of the thirteen category names.
bool IsCategoryName(const std::string& entryClass);
