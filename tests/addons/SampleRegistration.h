// The samples' registration as the build wrote it (samples.reg beside the bin folder), imported
// with the system's reg tool for one test and removed again afterwards.
#pragma once

#include <string>
#include <vector>

#include "support/TestRegistry.h"

class CSampleRegistration {
public:
  // Empties the add-on list and the module's child list, then imports samples.reg.
  CSampleRegistration();

private:
  CTestRegistryKey m_addOns;
  CTestRegistryKey m_children;
};

// One add-on entry as the registry holds it.
struct SampleEntry {
  std::string dllName;
  std::string entryClass;
  std::string entryName;
  std::string entryDescription;
  std::string entryType;
  int entryOrder;
};

// Every entry under the add-on list key, in the registry's order, read as the module reads it.
std::vector<SampleEntry> RegisteredEntries();
// The entry registered for a category; fails the test when there is not exactly one.
SampleEntry EntryOfClass(const std::string& entryClass);
