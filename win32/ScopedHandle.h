// Until the host includes veldrask/win32/ScopedHandle.h itself.
#pragma once

#include "veldrask/win32/ScopedHandle.h"
