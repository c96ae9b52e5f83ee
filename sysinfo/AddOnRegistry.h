// Reading one add-on library's description from its registry subkey.
#pragma once

#include "sysinfo/ExInfoDll.h"
#include "veldrask/win32/RegistryKey.h"

extern const char kAddOnInfoKeyPath[];  // under HKEY_LOCAL_MACHINE

// Subkey names are read into buffers of this many characters, values into this many bytes.
const DWORD kAddOnRegistryBufferSize = 1024;

// Fills dll's name and entry arrays from the open library subkey: one element per entry subkey
// that opens, with defaults for missing values; clears unloadAfterUse for a kept category.
void ReadExInfoDll(const CRegistryKey& libraryKey, CExInfoDll& dll);
