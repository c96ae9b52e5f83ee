// The temporary file beside an output, NAME.PID.tmp in the output's own folder (so that putting
// it into place never copies), which no end of the writing process leaves behind: it is marked
// for deletion while it is written, so that the system deletes it when the process ends without
// putting it in place, even when the process is killed. Only a crash of the system itself
// leaves one, which the next run that writes the same output removes.
#pragma once

#include <functional>
#include <string>

#include "veldrask/win32/ScopedHandle.h"

// Creates the temporary file of target, marked for deletion; *file and *path are set only on
// success. False with the system's error code.
bool CreateTemporaryFile(const std::string& target, CScopedHandle* file, std::string* path, unsigned long* code);
// Unmarks the temporary file at path, closes it and renames it to target, replacing target.
// A target that exists (targetAttributes, else INVALID_FILE_ATTRIBUTES) is replaced by
// ReplaceFileW, which keeps its attributes and security on Windows; Wine's keeps neither, so the
// attributes are given to the temporary file first. False with the system's error code: the
// temporary file is then closed and removed.
bool PutTemporaryFileInPlace(CScopedHandle* file, const std::string& path, const std::string& target,
                             unsigned long targetAttributes, unsigned long* code);
// Removes the temporary files of target (target.PID.tmp) whose process no longer runs and which
// nobody holds open.
void RemoveStaleTemporaryFiles(const std::string& target);
// The same for the temporary files in folder of every output whose file name isOutput accepts.
void RemoveStaleTemporaryFiles(const std::string& folder, const std::function<bool(const std::string&)>& isOutput);
