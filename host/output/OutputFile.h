// Creating the files that the host writes (results, archives, logs).
#pragma once

#include <string>

#include "veldrask/win32/ScopedHandle.h"

// Creates or empties the file at path for writing (others may read it meanwhile). False with
// "cannot write PATH: reason" in *error; *file is replaced only on success.
bool CreateOutputFile(const std::string& path, CScopedHandle* file, std::string* error);
