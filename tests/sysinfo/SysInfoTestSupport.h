// Helpers of the system-information tests: add-on libraries registered in the real registry,
// a module with a recording parent entry, and readers of the result header.
#pragma once

#include <string>
#include <vector>

#include "support/ModuleUnderTest.h"
#include "support/TestRegistry.h"
#include "veldrask/SysInfoData.h"
#include "veldrask/SysInfoResult.h"

// One entry subkey; a null field leaves that value out of the registry.
struct AddOnEntry {
  const char* entryClass;
  const char* entryName;
  const char* description = "";
  const char* type = "";
  const char* order = nullptr;
};

// Path of a fixture add-on library in the test program's folder: fx_addon_<variant>.dll.
std::string AddOnPath(const std::string& variant);

// The AddOnInfo key, created empty for one test and deleted with everything below it after.
class CAddOnRegistry {
public:
  CAddOnRegistry();
  // Adds a library subkey; a null dllName leaves "DLLName" out. Entry subkeys are named E00,
  // E01 and so on, so the registry enumerates them in the order given.
  void AddLibrary(const std::string& subkey, const char* dllName, const std::vector<AddOnEntry>& entries);

private:
  CTestRegistryKey m_root;
};

// Removes every fixture probe of the process environment.
void ClearProbes();

// A child command target registered for the module: target name and library path.
struct ChildTarget {
  std::string name;
  std::string path;
};

// A freshly loaded module with RecordingParent as parent entry and the given children in its
// child list, initialised unless told otherwise. Probes and recordings are cleared first; the
// module is finished (FIN) before it is freed, so that nothing it loaded stays loaded.
class CCollectingModule {
public:
  explicit CCollectingModule(const std::vector<ChildTarget>& children = {}, bool initialise = true);
  ~CCollectingModule();

  const CModuleUnderTest& Module() const { return m_module; }
  // Old-style CHECK with mask; the reply's header, null when the CHECK did not answer 0.
  SysInfoResult* CheckOld(uint32_t mask, int* status = nullptr);
  int Clear(int32_t status = 0, uintptr_t value = 0);
  int Fin();

private:
  CTestRegistryKey m_children;
  CModuleUnderTest m_module;
};

// The items of chain i (0-based) of the header, in order.
std::vector<const SysInfoItem*> Chain(const SysInfoResult* header, int i);

// Checks that lines[from...] equal expected, one by one; an expected line starting with "~" is
// matched as a regular expression instead. Returns the index after the last line checked.
size_t ExpectLinesFrom(size_t from, const std::vector<std::string>& expected);

// Index of the first recorded line equal to text, failing the test when there is none.
size_t LineIndex(const std::string& text, size_t from = 0);

// Lines of a registered library's description as LoadExDLLs logs it.
std::vector<std::string> RegistrationLines(const std::string& dllName, const std::vector<AddOnEntry>& entries);
// Lines of a successful LoadExDll of a library that has all its exports.
std::vector<std::string> LoadLines(const std::string& dllName);
// Lines of UnloadExDll of a loaded library that has a StopDLL.
std::vector<std::string> UnloadLines(const std::string& dllName);

std::string Hex32(uintptr_t value);

// The record that the fixture with tag last returned from entry (its "<entry>Record" probe).
const CSysInfoData* ProbeRecord(const char* tag, const char* entry);
