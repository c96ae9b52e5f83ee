// Process attach and detach do nothing but construct and destroy the module's static objects,
// which the C runtime does around this function. Nothing is loaded or freed here.
#include "veldrask/win32/WinApi.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
