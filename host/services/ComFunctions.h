// The COM and automation functions that the WMI service calls, bound when the first query runs:
// a host that answers no WMI query never loads ole32 and oleaut32, so a worker process (and
// every other run of the host) starts faster.
#pragma once

#include "veldrask/win32/WinApi.h"

#include <objbase.h>
#include <oleauto.h>

struct ComFunctions {
  decltype(&CoInitializeEx) coInitializeEx;
  decltype(&CoInitializeSecurity) coInitializeSecurity;
  decltype(&CoCreateInstance) coCreateInstance;
  decltype(&CoUninitialize) coUninitialize;
  decltype(&SysAllocStringLen) sysAllocStringLen;
  decltype(&SysFreeString) sysFreeString;
  decltype(&SysStringLen) sysStringLen;
  decltype(&VariantClear) variantClear;
  decltype(&VariantChangeType) variantChangeType;
  decltype(&SafeArrayGetDim) safeArrayGetDim;
  decltype(&SafeArrayGetLBound) safeArrayGetLBound;
  decltype(&SafeArrayGetUBound) safeArrayGetUBound;
  decltype(&SafeArrayGetElement) safeArrayGetElement;
};

// The functions, loaded on the first call from any thread and kept for the process's life;
// null when ole32 or oleaut32 cannot be loaded or lacks one of them.
const ComFunctions* Com();
