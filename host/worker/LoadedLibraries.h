// The add-on libraries and children that the module loaded in this worker, and where their code
// lay, so that a crash is laid at the door of the code that failed, also when that code was
// unloaded since (a thread left running by a library released after use). Filled by the worker's
// own reading of the module's log; read by the crash guard without locks or allocation.
#pragma once

#include <stdint.h>

#include <string>

#include "host/worker/WorkerProtocol.h"
#include "veldrask/win32/WinApi.h"

// Notes that the module loaded name (an add-on's DLLName or a child's target name) as module.
void NoteLoadedLibrary(WorkerCrash::Culprit kind, const std::string& name, HMODULE module);
// The name of the library whose code holds, or held last, address; null when none did.
const char* LibraryAt(uintptr_t address, WorkerCrash::Culprit* kind);
