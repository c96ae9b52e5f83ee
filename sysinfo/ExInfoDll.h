// One registered add-on information library: its registry description and, while loaded, the
// library itself.
#pragma once

#include "classlib/Object.h"
#include "classlib/String.h"
#include "classlib/StringArray.h"
#include "veldrask/win32/KeptLibrary.h"
#include "veldrask/win32/WinApi.h"

class CExInfoDll : public CObject {
public:
  CExInfoDll() = default;
  // Releases the texts and arrays only; a loaded library stays loaded (UnloadExDll frees it).
  ~CExInfoDll() override = default;

  // Loads the library with the folder of dllName as current directory, then calls its
  // StartDLL, SetCTEntryPoint and GetExtDLLVersion. 1 when this call loaded it; 0 when it was
  // loaded already (nothing logged) or the load failed.
  int LoadExDll();
  // Calls StopDLL and frees the library; module is null afterwards even when the free failed.
  // 1 when the library was loaded and had a StopDLL; 0 otherwise (nothing logged when not loaded).
  int UnloadExDll();

  // False once an entry serves "SystemFile", "Registry", "EventLog" or "CfgFile": such a library
  // stays loaded between collections; the others are loaded for each entry call only.
  BOOL unloadAfterUse = TRUE;
  CString dllName;
  // Parallel arrays, one element per entry in registry order.
  CStringArray entryClasses;
  CStringArray entryNames;
  CStringArray entryDescriptions;
  CStringArray entryTypes;
  CStringArray entryOrders;
  // GetExtDLLVersion's text at the last load; "0.0.0.0" without that export.
  CString version;
  CKeptLibrary module;
};

// Zero-based position of the last backslash of text that is a character of its own, or -1. The
// byte after a lead byte of the ANSI code page is skipped, so the second byte of a double-byte
// character is never taken for a backslash.
int FindLastBackslash(const char* text);
