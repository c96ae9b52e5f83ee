// Until the host includes veldrask/win32/KeptLibrary.h itself.
#pragma once

#include "veldrask/win32/KeptLibrary.h"
