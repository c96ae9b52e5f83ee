// The system's message text for an error code, as one line of UTF-8.
#pragma once

#include <string>

#include "veldrask/win32/WinApi.h"

// "text (code N)" without the trailing line break; "error N" when the system has no text. A
// text that names its subject with "%1" ("Bad EXE format for %1.") names subject instead (the
// file concerned), or "it" when none is given.
std::string SystemErrorText(DWORD code, const std::string& subject = std::string());
