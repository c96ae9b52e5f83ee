// The module-wide list of registered add-on information libraries (CExInfoDll records).
#pragma once

#include "classlib/ObList.h"

class CExInfoDllList : public CObList {
public:
  CExInfoDllList() : CObList(10) {}
};

// Stops, frees and forgets every library in the module's list.
void UnloadExDlls();
