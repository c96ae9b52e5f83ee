// Creating the files that the host writes (results, archives, logs).
#pragma once

#include <string>

#include "veldrask/win32/ScopedHandle.h"

// Why path cannot take a result or a log although the system might open it: "it is a folder",
// "the file is read-only"; "" when there is no such reason.
std::string UnwritablePlaceProblem(const std::string& path);

// Creates or empties the file at path for writing (others may read it meanwhile). False with
// "cannot write PATH: reason" in *error; *file is replaced only on success.
bool CreateOutputFile(const std::string& path, CScopedHandle* file, std::string* error);
