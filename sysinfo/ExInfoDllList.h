// The module-wide list of registered add-on information libraries, and their registration from
// the registry and release.
#pragma once

#include "classlib/ObList.h"
#include "sysinfo/ExInfoDll.h"

// Pointers to CExInfoDll records in registry order; the list does not own them, LoadExDLLs and
// UnloadExDlls do.
class CExInfoDllList : public CObList {
public:
  CExInfoDllList() : CObList(10) {}

  CExInfoDll* GetNext(POSITION& position) const {
    return static_cast<CExInfoDll*>(CObList::GetNext(position));
  }
};

// Reads HKLM "SOFTWARE\ORVANE\Sorvelin\AddOnInfo", loads and starts every library listed there
// and appends those that loaded to list (the module's); a library that serves none of the kept
// categories is released again at once.
void LoadExDLLs(CExInfoDllList& list);

// Stops, frees and forgets every library in list (the module's), and destroys the records.
void UnloadExDlls(CExInfoDllList& list);
