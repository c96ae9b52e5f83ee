// Until the host includes veldrask/win32/WinApi.h itself.
#pragma once

#include "veldrask/win32/WinApi.h"
