// The module's collection pauses are set by VELDRASK_PAUSE_MS; a value the module cannot use
// silently means its default of 500 ms, so the host says so.
#pragma once

#include <string>

// "" when the variable is unset or a decimal number from 0 to 60000; else the warning to say.
std::string PauseSettingProblem();
