// The system's message text for an error code, as one line of UTF-8.
#pragma once

#include <string>

#include "veldrask/win32/WinApi.h"

// "text (code N)" without the trailing line break; "error N" when the system has no text.
std::string SystemErrorText(DWORD code);
