// The six service functions of a loaded VELDRASK.dll, looked up by their exported names.
#pragma once

#include "support/ModuleUnderTest.h"
#include "veldrask/AddOn.h"

// Export names of the mingw-w64 build: plain for the SMBIOS functions, GCC's decoration for the
// three with C++ linkage.
extern const char kWMIGetInfoExport[];
extern const char kWMIGetVersionExport[];
extern const char kGetOVDependInfoExport[];

// The six, as an add-on receives them, taken from the module's exports.
struct ExportedForwarders : AddOnServices {
  // Looks all six up; a missing one is null.
  explicit ExportedForwarders(const CModuleUnderTest& module);
  bool AllFound() const;
};
